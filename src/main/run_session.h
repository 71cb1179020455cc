// The top of the program: the session's phases in their order, and the one
// exit routine. Nothing below includes this.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "core/config.h"
#include "core/environment.h"
#include "ports/terminal.h"
#include "steps/archive_preparer.h"
#include "steps/downloads.h"
#include "steps/remote.h"
#include "steps/reporter.h"
#include "steps/transfer.h"
#include "ui/window_progress.h"

namespace trevask {

// The command line, read once: --help and --version answered, or the
// arguments parsed. What reading them has to tell the sysop is kept in
// `messages` until it is known where the sysop can read it.
struct Arguments {
  std::optional<int16_t> exit_code;  // set when the program ends here
  bool info_request = false;         // --help, --version: no session at all
  CommandLine command_line;
  std::string messages;
};

Arguments read_arguments(const Invocation& invocation);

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

// What the run is given from outside the settings.
struct RunHost {
  DosFs& fs;
  Clock& clock;
  Processes& processes;
  WindowKit& kit;
  const StopFlag& stop;
  LineOpener* lines = nullptr;  // opens the caller's line by COM number
  Display* display = nullptr;   // the local terminal, when there is one
  ErrorCopies copies = {};      // where errors go besides the screen and the log
  // DSZLOG: the driver's transfer log, put back after the transfer.
  std::optional<std::string> transfer_log = std::nullopt;
  // The snapshot the caller's line is decided from (the port map).
  Environment environment = {};
};

// One run's steps, wired once on the host's services and the settings read.
struct SessionRun {
  SessionRun(const RunHost& host_in, const Config& config_in, const CommandLine& command_line_in)
      : host(host_in),
        config(config_in),
        command_line(command_line_in),
        progress(host.kit, config.screen_base_row),
        reporter(host.fs, host.clock, progress, host.stop, config, command_line.node_number,
                 host.copies),
        caller(host.fs, host.clock, reporter, progress,
               resolve_caller_line(command_line, host.environment), config.comm_io, host.lines),
        archive(host.fs, host.processes, config, host.stop, reporter, caller, progress),
        stager(host.fs, host.clock, config, command_line, host.stop, reporter, caller, archive,
               progress),
        transfer(host.fs.drives(), host.processes, config, command_line, reporter, progress) {}

  RunHost host;
  const Config& config;
  const CommandLine& command_line;
  WindowProgress progress;
  Reporter reporter;
  CallerTalk caller;
  ArchivePreparer archive;
  Stager stager;
  Transfer transfer;
};

// Runs the session's phases in their order on the settings read. Returns
// the exit code that finish_session ends the program with.
int16_t run_session(SessionRun& run);

// Closes open files, shuts the remote link down and ends the program.
[[noreturn]] void finish_session(SessionRun& run, int16_t exit_code);

// The journal's line at a session's end.
std::string journal_summary_line(int node, const SessionTally& tally, int exit_code);

}  // namespace trevask
