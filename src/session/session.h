// The hub of one run: the state every step is given, and the one error
// reporter. The steps build on it; the top (main/) runs them in order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "platform/clock.h"
#include "platform/dos_fs.h"
#include "platform/process.h"
#include "screen/window_kit.h"
#include "session/command_line.h"

namespace trevask {

struct Session {
  Session(DosFs& fs_in, Clock& clock_in, Processes& processes_in, WindowKit& kit_in)
      : fs(fs_in), clock(clock_in), processes(processes_in), kit(kit_in) {}

  DosFs& fs;
  Clock& clock;
  Processes& processes;
  WindowKit& kit;

  CommandLine command_line;
  Config config;
  std::vector<uint8_t> disk_buffer;  // disk_buffer_size bytes once allocated
  int online_window = 0;             // handle, once download processing opened it
  Display* display = nullptr;        // the local terminal, when there is one
  LockFile drive_lock;               // the lock group's lock while a copy runs
};

// Shows `message` in the error window, sounds, pauses 5 seconds and appends
// it to the shared log. Always returns.
void report_error(Session& session, std::string_view message);

}  // namespace trevask
