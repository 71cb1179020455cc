// Host-side pieces shared by the ways a child program is run: starting it
// with its standard handles in place, and turning its end into an exit code.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "ports/process.h"

namespace trevask::child {

// A file descriptor that is closed when it goes out of scope.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// What the child finds as its standard handles, and the terminal it gets
// as its controlling terminal (-1: none).
struct ChildSetup {
  int stdin_fd = -1;
  int stdout_fd = -1;
  int stderr_fd = -1;
  int controlling_tty = -1;
  // Descriptors from 3 up that the child inherits as they are (the BBS's),
  // in ascending order; every other one is closed on exec.
  const std::vector<int>* handed_down = nullptr;
  // PATH as the program's environment gave it; null when it was not set.
  const std::string* path = nullptr;
};

// The file on `path` (a PATH list; null: none) that `program` names: the
// first regular file of that name that we may execute, as the PATH search
// of exec would find it. nullopt when the name holds a "/", there is no
// list or nothing is found.
std::optional<std::string> program_on_path(const std::string& program, const std::string* path);

// Starts `program` (PATH search unless it holds a "/") with `args`. The
// child always gets a new session, so that it can neither reach nor be
// stopped by our own terminal. Returns the child's pid, or -1 when it could
// not be started (the program is missing or not executable, or fork
// failed); a started child has already passed exec when this returns.
pid_t start_child(const std::string& program, const std::vector<std::string>& args,
                  const ChildSetup& setup);

// Waits for `pid` to end: its exit code, 128 + the signal's number when a
// signal ended it, -1 when it cannot be waited for.
int wait_exit_code(pid_t pid);

// As wait_exit_code, but a stop request (see stop_signals.h) ends the child
// (end_child) and gives -1.
int wait_unless_stopped(pid_t pid);

// Ends a child that is still running because the run was asked to stop by
// `signal`: the child's process group gets that signal, so that a driver can
// cancel the transfer with the caller and put the line back, and whatever
// has not ended within a short grace is killed. Returns once the child has
// been reaped.
void end_child(pid_t pid, int signal);

// The non-blocking form: true and `code` set when `pid` has ended.
bool poll_exit_code(pid_t pid, int& code);

// Runs `program` to its end with a pseudo-terminal as its standard output,
// standard error and controlling terminal, passing all it writes there to
// `console`. With `run.keyboard_fd` >= 0 the terminal is also its standard input
// and what arrives on `run.keyboard_fd` is typed into it; else its standard
// input is /dev/null. The exit code as wait_exit_code gives it, or -1.
// `line`, when given, is the caller's line as the child's standard input
// and output (the pseudo-terminal is then only its standard error and
// controlling terminal, and no key is typed into it).
struct PtyOptions {
  int keyboard_fd = -1;
  // When given, the child's standard input in place of the terminal or
  // /dev/null (the keys are still typed into the terminal).
  int input_fd = -1;
  const std::vector<int>* handed_down = nullptr;
  const ChildLine* line = nullptr;
  const std::string* path = nullptr;  // PATH, as in ChildSetup
};
int run_on_pty(const std::string& program, const std::vector<std::string>& args,
               ConsoleSink& console, const PtyOptions& run);

}  // namespace trevask::child
