// The one rule that decides the caller's line: which mode and COM port the
// command line names, where the port map puts that port, what the driver
// is given, and what the sysop is told when the line cannot be had. The
// screen, the driver, the link and the setup check all follow this one
// decision.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/environment.h"
#include "core/line_entry.h"

namespace trevask {

struct CommandLine;

inline constexpr int16_t kCommPortExit = 125;

// Where a UART is on a PC: base address and IRQ, as `port_spec` gives them.
struct UartSpec {
  unsigned base = 0;
  int16_t irq = 0;
};
UartSpec parse_port_spec(std::string_view port_spec);

// The COM port (1 to 4) at a PC's standard base address; nullopt for any
// other address.
std::optional<int> com_of_base(unsigned base);

struct CallerLine {
  // none: the command line names no port; uart: -P and -S, the UART at
  // -P's base address; fossil: -X N, FOSSIL port N, which is COM N+1.
  enum class Mode { none, uart, fossil };
  Mode mode = Mode::none;
  // The COM port the line is on, whatever COMM_IO says: the screen and the
  // driver are placed by it even when the link is not asked for.
  std::optional<int> com;
  // Where the port map puts it; nullopt when that port has no line.
  std::optional<LineEntry> entry;
  // On the UART path, the format a serial device is set to; the FOSSIL
  // path leaves the settings as the BBS made them.
  std::optional<LineFormat> format;
  // The caller on our own standard input/output: the driver is given them.
  std::optional<ChildLine> driver_line;
  // Set when the link, if asked for, cannot be had: the message and the
  // exit code (0 for no port at all: the run goes on without the link).
  struct Failure {
    std::string message;
    int16_t exit_code = kCommPortExit;
    bool operator==(const Failure&) const = default;
  };
  std::optional<Failure> failure;
  // What the sysop is told when the line is there but will not open.
  std::string cannot_open;
};

CallerLine resolve_caller_line(const CommandLine& command_line, const Environment& environment);

}  // namespace trevask
