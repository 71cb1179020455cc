// The hub of one run: the state every step is given, and the one error
// reporter. The steps build on it; the top (main/) runs them in order.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "platform/clock.h"
#include "platform/dos_fs.h"
#include "platform/journal.h"
#include "platform/line.h"
#include "platform/process.h"
#include "screen/window_kit.h"
#include "session/command_line.h"

namespace trevask {

// comm_mode, the state of the caller's line.
inline constexpr uint8_t kNoLink = 0;
inline constexpr uint8_t kLinkAsked = 1;  // by COMM_IO, not open yet
inline constexpr uint8_t kUartOpen = 2;
inline constexpr uint8_t kFossilOpen = 3;

// What a session did, for its line in the system journal.
struct SessionTally {
  int asked = 0;          // entries of the request
  int staged = 0;         // copied into the work area
  int changed = 0;        // archives the archiver changed without a failure
  long lock_wait_ms = 0;  // waited for other nodes' drive locks
};

struct Session {
  // `config_in` is read before the session starts and is never changed.
  Session(DosFs& fs_in, Clock& clock_in, Processes& processes_in, WindowKit& kit_in,
          const Config& config_in)
      : fs(fs_in),
        clock(clock_in),
        processes(processes_in),
        kit(kit_in),
        config(config_in),
        comm_mode(config_in.comm_io ? kLinkAsked : kNoLink) {}

  DosFs& fs;
  Clock& clock;
  Processes& processes;
  WindowKit& kit;

  CommandLine command_line;
  const Config& config;
  uint8_t comm_mode;                  // settled by opening the remote link
  std::vector<uint8_t> disk_buffer;   // disk_buffer_size bytes once allocated
  int online_window = 0;              // handle, once download processing opened it
  Display* display = nullptr;         // the local terminal, when there is one
  LockFile drive_lock;                // the lock group's lock while a copy runs
  bool told_locks_unflocked = false;  // reported once a run, see take_drive_lock
  LineOpener* lines = nullptr;        // opens the caller's line by COM number
  std::unique_ptr<Line> line;         // open while comm_mode is kUartOpen or kFossilOpen
  // Where each reported error is also written when nobody can see the
  // screen (headless, and standard error is not the caller's line).
  std::ostream* error_echo = nullptr;
  // The system journal, where there is one: every error and the session's
  // summary line.
  Journal* journal = nullptr;
  SessionTally tally;
};

// Whether INT, TERM or HUP has asked the run to stop. A step that sees it
// undoes what is its own to undo (a partial copy), starts nothing new and
// returns kStopped (or, where it returns no code, just returns); the top
// cleans the work area and ends the program.
bool stop_requested();

// Shows `message` in the error window, sounds, pauses 5 seconds and appends
// it to the shared log. Always returns. `detail` says what to mend (the host
// path and the system's reason, the setting, the program): it goes with the
// message to the window's bottom line, the error echo and the journal, and
// the log's entry keeps the message alone. Headless, nothing waits for a
// reader.
void report_error(Session& session, std::string_view message, std::string_view detail = {});

// A message as the sysop reads it apart from the windows: the message on its
// own line, then the detail (if any) indented on the next.
std::string message_lines(std::string_view message, std::string_view detail);
// The journal's line for an error: the node, the message, the detail.
std::string journal_error_line(int node, std::string_view message, std::string_view detail);
// The journal's line at a session's end.
std::string journal_summary_line(int node, const SessionTally& tally, int exit_code);

}  // namespace trevask
