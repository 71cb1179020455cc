// The top of the program: the session's phases in their order, and the one
// exit routine. Nothing below includes this.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "config/config.h"
#include "session/command_line.h"

namespace trevask {

class Clock;
class DosFs;
struct Session;

// The command line, read once: --help and --version answered, or the
// arguments parsed. What reading them has to tell the sysop is kept in
// `messages` until it is known where the sysop can read it.
struct Arguments {
  std::optional<int16_t> exit_code;  // set when the program ends here
  bool info_request = false;         // --help, --version: no session at all
  CommandLine command_line;
  std::string messages;
};

Arguments read_arguments(const std::vector<std::string>& args,
                         const std::function<const char*(const char*)>& getenv);

// The command line and the configuration it names, read once before the
// session starts; the configuration is only read after that.
struct Settings {
  std::optional<int16_t> exit_code;    // set when the program ends here
  bool info_request = false;           // --help, --version: no session at all
  std::optional<ErrorReport> failure;  // what ended it here, for the journal
  CommandLine command_line;
  Config config;
};

// Prints what reading the arguments had to say, and reads the
// configuration file they name; the messages of a failure, each followed by
// what to mend, go to `out`. The pause after a warning is only for a reader
// at the console (`reader_watches`).
Settings read_settings(const Arguments& arguments, DosFs& fs, Clock& clock, std::ostream& out,
                       bool reader_watches = true);

// Runs the session's phases in their order on the settings read. Returns
// the exit code that finish_session ends the program with.
int16_t run_session(Session& session);

// Closes open files, shuts the remote link down and ends the program.
[[noreturn]] void finish_session(Session& session, int16_t exit_code);

}  // namespace trevask
