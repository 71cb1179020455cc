/*
 * Runs one archiver command as a child process and judges it by its exit code. Arguments go
 * straight to the spawn or through a shell command line, and a mismatch with the expected code is
 * reported with the best available cause. The start and end calls to the progress display bracket
 * the run.
 */
#include <string>

#include "steps/archive_preparer.h"

namespace trevask {
namespace {

// The first empty argument ends the list, so {"a", "", "b"} yields only {"a"}.
std::vector<std::string> arguments_of(const ArgVector& command) {
  std::vector<std::string> args;
  for (const std::string& argument : command.args) {
    if (argument.empty()) break;
    args.push_back(argument);
  }
  return args;
}

}  // namespace

// `configured` must hold a program, since the direct branch dereferences it; prepare_archive
// checks this before calling.
bool ArchivePreparer::run_archiver(const ArgVector& configured, std::string_view title,
                                   const std::vector<MacroSwap>& swaps, bool direct,
                                   int16_t success_code, std::string_view failure_message,
                                   const std::function<std::string()>& suspect) {
  // A run asked to stop starts nothing more (the comment step after an ad
  // insertion that the stop ended, say).
  if (stop_.requested()) return false;
  progress_.child_started(ChildWindow::archiver, title);

  const ArchiverCommand run = archiver_command(configured, swaps);
  // Refers into `run`, which therefore has to outlive the child.
  const ArgVector& command = run.vector;

  const InputPath input_path = [this](std::string_view path) { return fs_.host_text(path); };
  const int exit_code = progress_.run_child([&](ConsoleSink* console) {
    if (direct) return processes_.spawn(*command.program, arguments_of(command), console);
    return processes_.run_command_line(command_processor_line(command, run.swapped, input_path),
                                       console);
  });
  if (exit_code != success_code) {
    // `suspect` is asked only after a failure, so its probing costs a good run nothing.
    std::string detail = suspect ? suspect() : std::string();
    if (!detail.empty()) detail += "; ";
    detail += "'" + command.program.value_or("") + "' ";
    if (exit_code == -1) {
      detail += "could not be started: " + processes_.start_failure();
    } else {
      detail += "ended with exit code " + std::to_string(exit_code) + ", ARC_ERR expects " +
                std::to_string(success_code);
      // A command line run through the shell: 127 and 126 are its own.
      if (!direct && (exit_code == 127 || exit_code == 126)) {
        detail += exit_code == 127 ? " (the shell found no such program)"
                                   : " (the shell found the program not executable)";
      }
    }
    reporter_.report_error(failure_message, detail);
  }
  // Reached after success and failure alike, so each child_started gets its child_ended.
  progress_.child_ended();
  return exit_code == success_code;
}

}  // namespace trevask
