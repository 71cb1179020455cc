/*
 * Runs one archiver command with its output captured in a window, and judges it by comparing its
 * exit code with the configured one. The macros are swapped in first, then the command is started
 * either directly or as a command line for the shell. A mismatch is reported with a detail text
 * built from the exit code, and the caller gets false.
 */
#include <string>

#include "archive/archive.h"
#include "screen/windows.h"
#include "session/session.h"

namespace trevask {
namespace {

// Stops at the first empty argument and drops whatever follows: "-a", "", "x" gives just "-a".
std::vector<std::string> arguments_of(const ArgVector& command) {
  std::vector<std::string> args;
  for (const std::string& argument : command.args) {
    if (argument.empty()) break;
    args.push_back(argument);
  }
  return args;
}

}  // namespace

bool run_archiver(Session& session, const ArgVector& configured, std::string_view title,
                  const std::vector<MacroSwap>& swaps, bool direct, int16_t success_code,
                  std::string_view failure_message, const std::function<std::string()>& suspect) {
  // A run asked to stop starts nothing more (the comment step after an ad
  // insertion that the stop ended, say).
  if (stop_requested()) return false;
  WindowKit& kit = session.kit;
  const int window = open_window(kit, WindowId::archiver, session.config.screen_base_row);
  set_window_title(kit, window, WindowId::archiver, title);

  const ArchiverCommand run = archiver_command(configured, swaps);
  // A reference into `run`, which must therefore outlive it.
  const ArgVector& command = run.vector;

  const InputPath input_path = [&session](std::string_view path) {
    return session.fs.host_text(path);
  };
  const int exit_code = run_captured(kit, [&](ConsoleSink* console) {
    if (direct) return session.processes.spawn(*command.program, arguments_of(command), console);
    return session.processes.run_command_line(
        command_processor_line(command, run.swapped, input_path), console);
  });
  if (exit_code != success_code) {
    // `suspect` is optional and is called only after a failure; its finding goes ahead of the exit
    // code text.
    std::string detail = suspect ? suspect() : std::string();
    if (!detail.empty()) detail += "; ";
    detail += "'" + command.program.value_or("") + "' ";
    // Here -1 means the program never started, so the reason comes from start_failure() instead of
    // an exit code.
    if (exit_code == -1) {
      detail += "could not be started: " + session.processes.start_failure();
    } else {
      detail += "ended with exit code " + std::to_string(exit_code) + ", ARC_ERR expects " +
                std::to_string(success_code);
      // A command line run through the shell: 127 and 126 are its own.
      if (!direct && (exit_code == 127 || exit_code == 126)) {
        detail += exit_code == 127 ? " (the shell found no such program)"
                                   : " (the shell found the program not executable)";
      }
    }
    report_error(session, failure_message, detail);
  }
  // Reached on success and failure alike; the early return above comes before the window is
  // opened.
  kit.close(window);
  return exit_code == success_code;
}

}  // namespace trevask
