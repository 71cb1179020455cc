// The caller's line: opening it, everything the caller is told, shutting
// it down.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "core/caller_line.h"
#include "core/command_line.h"
#include "ports/line.h"
#include "steps/reporter.h"

namespace trevask {

// comm_mode, the state of the caller's line.
inline constexpr uint8_t kNoLink = 0;
inline constexpr uint8_t kLinkAsked = 1;  // by COMM_IO, not open yet
inline constexpr uint8_t kUartOpen = 2;
inline constexpr uint8_t kFossilOpen = 3;

// Everything the caller is told, and the line it goes over: opened when
// COMM_IO asks for it, shut when the run ends.
class CallerTalk {
 public:
  // `line` is the caller's line as resolve_caller_line decided it;
  // `comm_io`: the configuration asks for the link. `lines` opens it (none:
  // no line can be opened).
  CallerTalk(DosFs& fs, Clock& clock, Reporter& reporter, Progress& progress, CallerLine line,
             bool comm_io, LineOpener* lines)
      : fs_(fs),
        clock_(clock),
        reporter_(reporter),
        progress_(progress),
        line_decided_(std::move(line)),
        lines_(lines),
        comm_mode_(comm_io ? kLinkAsked : kNoLink) {}

  // Opens the caller's line when COMM_IO asked for it: comm_mode becomes 2
  // (UART) or 3 (FOSSIL), or 0 when no port was named. 0, or 125 after the
  // failure has been reported.
  int16_t open_remote_link();

  // Lets what is queued go out (bounded waits) and closes the line; only in
  // comm_mode 2 and 3.
  void shut_remote_link();

  // Shows `text` in the online user window (when a link was asked for) and
  // sends it over an open line. 0, or -1 when the port had no room in time.
  int16_t remote_send(std::string_view text);

  // Sends a configured prompt: its text, or, when it begins with "%", the
  // lines of the prompt text file it names.
  void send_prompt(std::string_view prompt);

  uint8_t comm_mode() const { return comm_mode_; }
  // The line as open_remote_link would have left it open (or none, with
  // kNoLink or kLinkAsked).
  void use_line(uint8_t comm_mode, std::unique_ptr<Line> line) {
    comm_mode_ = comm_mode;
    line_ = std::move(line);
  }
  bool line_open() const { return line_ != nullptr; }

 private:
  int16_t fail(const std::string& message);
  std::unique_ptr<Line> open_line(bool& no_memory);
  int16_t open_uart();
  int16_t open_fossil();
  int16_t send_uart(std::string_view text);
  int16_t send_fossil(std::string_view text);

  DosFs& fs_;
  Clock& clock_;
  Reporter& reporter_;
  Progress& progress_;
  CallerLine line_decided_;
  LineOpener* lines_;
  uint8_t comm_mode_;
  std::unique_ptr<Line> line_;  // open while comm_mode is kUartOpen or kFossilOpen
};

}  // namespace trevask
