// Trevask's entry: the host services are set up here and handed to the
// session; everything after works through them.
#include <cstdlib>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "core/caller_line.h"
#include "core/exit_codes.h"
#include "host/descriptors.h"
#include "host/dos_fs_posix.h"
#include "host/environment_posix.h"
#include "host/host_probe_posix.h"
#include "host/line_posix.h"
#include "host/stop_signals.h"
#include "main/check_run.h"
#include "main/run_session.h"
#include "ports/clock.h"
#include "ports/drive_map.h"
#include "ports/host_dir.h"
#include "ports/journal.h"
#include "ports/process.h"
#include "steps/remote.h"
#include "ui/terminal_display.h"
#include "ui/window_kit.h"

namespace {

using namespace trevask;

// The caller's line as the command line and the port map name it, before
// anything is drawn: the local screen and the driver are placed by it,
// whether or not the configuration asks for the link.
CallerLine caller_line(const Arguments& arguments, const Environment& environment) {
  if (arguments.exit_code) return CallerLine{};
  return resolve_caller_line(arguments.command_line, environment);
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything of ours is opened: what the BBS handed down.
  std::vector<int> handed_down = inherited_descriptors();
  // The environment is read here once; everything below is given this.
  const Invocation invocation{std::vector<std::string>(argv + 1, argv + argc),
                              read_process_environment()};
  const Environment& environment = invocation.environment;
  // The sysop's check of the setup opens no screen, no line and no log.
  if (asks_for_check(invocation.args)) return run_check(invocation, PosixProbe{}, std::cout);
  const Arguments arguments = read_arguments(invocation);
  const CallerLine caller = caller_line(arguments, environment);
  const std::optional<LineEntry>& line = caller.entry;
  install_stop_handlers();

  HostDosFs fs(DriveMap::from_environment(environment, host::working_dir()));
  HostClock clock;
  const std::string* console = environment.get("TREVASK_CONSOLE");
  LocalScreen screen(ConsolePlan{console ? console->c_str() : nullptr, line});
  HostProcesses processes(screen.keyboard_fd(), handed_down, environment);
  if (caller.driver_line) processes.set_driver_line(*caller.driver_line);
  HostLineOpener lines(std::move(handed_down));
  WindowKit kit(clock, screen.display());

  // Nothing of ours goes to the caller: the early messages and, without a
  // screen, every reported error go where the sysop can read them.
  const bool stderr_reaches_caller = reaches_caller(StandardStream::error, line);
  std::ostringstream dropped;
  std::ostream& early = !reaches_caller(StandardStream::output, line) ? std::cout
                        : !stderr_reaches_caller                      ? std::cerr
                                                                      : dropped;

  // A pause that gives time to read the console only where there is one.
  const Settings settings = read_settings(arguments, fs, clock, early, kit.shown());
  const SignalStopFlag stop;
  RunHost host{fs, clock, processes, kit, stop, &lines, screen.display()};
  if (host.display == nullptr && !stderr_reaches_caller) host.copies.echo = &std::cerr;
  if (const std::string* transfer_log = environment.get("DSZLOG"))
    host.transfer_log = *transfer_log;
  host.environment = environment;

  // The system journal keeps what happened even where the log cannot be
  // written and standard error reaches nobody: every error and a line
  // for the session. --help and --version are no session.
  const std::string* journal_path = environment.get("TREVASK_JOURNAL");
  SyslogJournal journal(journal_socket(journal_path ? journal_path->c_str() : nullptr));
  if (!settings.info_request) host.copies.journal = &journal;
  SessionRun run(host, settings.config, settings.command_line);
  if (settings.failure) {
    journal.write(Journal::Weight::error,
                  journal_error_line(settings.command_line.node_number, settings.failure->message,
                                     settings.failure->detail));
  }

  // Whatever ran out of memory beyond the steps that report it themselves
  // ends the run as a failed one, through the exit routine like any other.
  int16_t exit_code = kProcessingFailed;
  try {
    exit_code = settings.exit_code ? *settings.exit_code : run_session(run);
  } catch (const std::bad_alloc&) {
  }
  early.flush();
  finish_session(run, exit_code);
}
