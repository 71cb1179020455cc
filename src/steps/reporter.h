// The one error reporter: every error is shown to the sysop, echoed where
// nobody watches the screen, written to the system journal and appended to
// the log that all nodes share.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "core/config.h"
#include "ports/dos_fs.h"
#include "ports/journal.h"
#include "ports/progress.h"
#include "ports/stop_flag.h"

namespace trevask {

class Clock;

// Where, besides the screen and the log, each error goes.
struct ErrorCopies {
  // Written to when nobody can see the screen (headless, and standard
  // error is not the caller's line).
  std::ostream* echo = nullptr;
  // The system journal, where there is one.
  Journal* journal = nullptr;
};

class Reporter {
 public:
  Reporter(DosFs& fs, Clock& clock, Progress& progress, const StopFlag& stop, const Config& config,
           int node, ErrorCopies copies = {})
      : fs_(fs),
        clock_(clock),
        progress_(progress),
        stop_(stop),
        config_(config),
        node_(node),
        copies_(copies) {}

  // Shows `message` in the error window, sounds, pauses 5 seconds and
  // appends it to the shared log. Always returns. `detail` says what to
  // mend (the host path and the system's reason, the setting, the
  // program): it goes with the message to the window's bottom line, the
  // echo and the journal, and the log's entry keeps the message alone.
  // Headless, nothing waits for a reader. A run asked to stop reports
  // nothing more.
  void report_error(std::string_view message, std::string_view detail = {});

  int node() const { return node_; }
  const ErrorCopies& copies() const { return copies_; }

 private:
  void tell_sysop(std::string_view message, std::string_view detail);

  DosFs& fs_;
  Clock& clock_;
  Progress& progress_;
  const StopFlag& stop_;
  const Config& config_;
  int node_;
  ErrorCopies copies_;
};

// A message as the sysop reads it apart from the windows: the message on its
// own line, then the detail (if any) indented on the next.
std::string message_lines(std::string_view message, std::string_view detail);
// The journal's line for an error: the node, the message, the detail.
std::string journal_error_line(int node, std::string_view message, std::string_view detail);

}  // namespace trevask
