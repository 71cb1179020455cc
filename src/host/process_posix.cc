#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "core/plain_command.h"
#include "host/child_posix.h"
#include "host/stop_signals.h"
#include "ports/process.h"

namespace trevask {
namespace child {

// How long a child asked to end by a stop may take before it is killed.
constexpr std::chrono::seconds kStopGrace{2};

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

int UniqueFd::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

namespace {

// Everything below runs in the forked child before exec: only calls that are
// safe there, no allocation.

// Moves `fd` to a number of at least 3, so that the three dup2 calls that
// follow cannot overwrite one of the sources (our own 0, 1 or 2 may be
// closed, so the sources can be small numbers).
int lift(int fd) {
  return fd < 0 ? -1 : fcntl(fd, F_DUPFD, 3);
}

void mark_cloexec(unsigned first, unsigned last, int max_fd) {
  if (close_range(first, last, CLOSE_RANGE_CLOEXEC) == 0) return;
  for (unsigned fd = first; fd <= last && fd < static_cast<unsigned>(max_fd); ++fd) {
    int flags = fcntl(static_cast<int>(fd), F_GETFD);
    if (flags >= 0) fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
  }
}

// Marks every descriptor from 3 on close-on-exec but those the BBS handed
// down, so that the child inherits its three standard handles and the BBS's
// descriptors, whatever the rest of the program forgot to mark.
void mark_rest_cloexec(const std::vector<int>* handed_down, int max_fd) {
  unsigned first = 3;
  if (handed_down != nullptr) {
    for (int kept : *handed_down) {
      if (kept < static_cast<int>(first)) continue;
      if (static_cast<unsigned>(kept) > first) mark_cloexec(first, kept - 1U, max_fd);
      first = static_cast<unsigned>(kept) + 1;
    }
  }
  mark_cloexec(first, ~0U, max_fd);
}

int highest_fd_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur > 65536) {
    return 65536;
  }
  return static_cast<int>(limit.rlim_cur);
}

[[noreturn]] void exec_in_child(char* const argv[], const char* found, const ChildSetup& setup,
                                int error_pipe, pid_t parent) {
  // A fresh start for signals: exec keeps ignored signals and the blocked
  // mask, and an archiver that cannot die of SIGPIPE can hang.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  // A child dies with us: killed outright (kill -9, the machine out of
  // memory), we can no longer end it, and an archiver or driver left
  // running would go on writing to the caller's line after the BBS has
  // taken it back, for a transfer the BBS already counts as failed. Killed
  // itself, as a child that ignores HUP or TERM must be. A parent that died
  // before this was set is seen as a parent that is no longer ours.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);

  setsid();
  if (setup.controlling_tty >= 0) ioctl(setup.controlling_tty, TIOCSCTTY, 0);

  // The report pipe, too, may have one of the numbers about to be replaced.
  if (const int lifted = fcntl(error_pipe, F_DUPFD_CLOEXEC, 3); lifted >= 0) error_pipe = lifted;

  const int in = lift(setup.stdin_fd);
  const int out = lift(setup.stdout_fd);
  const int err = lift(setup.stderr_fd);
  if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
    int e = errno;
    (void)!write(error_pipe, &e, sizeof e);
    _exit(127);
  }
  // Read here: a value kept from before vfork may not survive it.
  mark_rest_cloexec(setup.handed_down, highest_fd_limit());

  // The file found on PATH; should it fail after all, the search runs again
  // here and ends as it would have.
  if (found != nullptr) execv(found, argv);
  execvp(argv[0], argv);
  int e = errno;
  (void)!write(error_pipe, &e, sizeof e);
  _exit(127);
}

}  // namespace

std::optional<std::string> program_on_path(const std::string& program, const std::string* path) {
  if (program.empty() || program.find('/') != std::string::npos) return std::nullopt;
  if (path == nullptr) return std::nullopt;
  std::string_view rest = *path;
  for (;;) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    // An empty entry is the working directory.
    std::string candidate = dir.empty() ? program : std::string(dir) + "/" + program;
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        faccessat(AT_FDCWD, candidate.c_str(), X_OK, AT_EACCESS) == 0) {
      return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

pid_t start_child(const std::string& program, const std::vector<std::string>& args,
                  const ChildSetup& setup) {
  if (program.empty()) return -1;
  // The argument vector is built before fork: the child must not allocate.
  std::vector<std::string> words;
  words.reserve(args.size() + 1);
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // Searched here, once, rather than by a failed exec in each directory of
  // PATH in the child.
  const std::optional<std::string> found = program_on_path(program, setup.path);

  // The child reports a failed exec through this pipe; a successful exec
  // closes it, which the parent reads as end of file.
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  UniqueFd error_read(ends[0]);
  UniqueFd error_write(ends[1]);

  // vfork: the child borrows our memory until its exec, so that starting
  // it copies none of ours. It touches nothing but its own stack and system
  // calls; signals stay blocked until it has put every handler back to the
  // default, so that none of ours runs in it.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t parent = getpid();
  const pid_t pid = vfork();
  if (pid == 0) {
    exec_in_child(argv.data(), found ? found->c_str() : nullptr, setup, error_write.get(), parent);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (pid < 0) return -1;

  error_write.reset();
  int child_errno = 0;
  ssize_t got;
  do {
    got = read(error_read.get(), &child_errno, sizeof child_errno);
  } while (got < 0 && errno == EINTR);
  if (got == 0) return pid;
  // Either exec failed or we cannot tell: the child ends at once, reap it.
  wait_exit_code(pid);
  if (got == static_cast<ssize_t>(sizeof child_errno)) errno = child_errno;
  return -1;
}

namespace {

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

int wait_exit_code(pid_t pid) {
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  return got == pid ? exit_code_of(status) : -1;
}

int wait_unless_stopped(pid_t pid) {
  int code = -1;
  while (!poll_exit_code(pid, code)) {
    if (const int signal = stop_signal(); signal != 0) {
      end_child(pid, signal);
      return -1;
    }
    // Woken by the stop request at once; the child's end is looked for
    // every 50 ms.
    pollfd wake = {stop_wake_fd(), POLLIN, 0};
    poll(&wake, 1, 50);
  }
  return code;
}

void end_child(pid_t pid, int signal) {
  // The child has a session of its own: its whole group is told.
  kill(-pid, signal);
  kill(pid, signal);
  const auto give_up = std::chrono::steady_clock::now() + kStopGrace;
  int code = -1;
  while (!poll_exit_code(pid, code)) {
    if (std::chrono::steady_clock::now() >= give_up) {
      kill(pid, SIGKILL);
      wait_exit_code(pid);
      break;
    }
    poll(nullptr, 0, 20);
  }
  // What the child left running in its group (its own children, which got
  // the signal too) goes with it; the group's number cannot have been
  // reused while any of them lives.
  kill(-pid, SIGKILL);
}

bool poll_exit_code(pid_t pid, int& code) {
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid, &status, WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got == 0) return false;
  code = got == pid ? exit_code_of(status) : -1;
  return true;
}

}  // namespace child

int HostProcesses::spawn(const std::string& program, const std::vector<std::string>& args,
                         ConsoleSink* console) {
  return run(program, args, console, nullptr);
}

int HostProcesses::spawn_driver(const std::string& program, const std::vector<std::string>& args,
                                ConsoleSink* console) {
  return run(program, args, console, driver_line_ ? &*driver_line_ : nullptr);
}

int HostProcesses::run(const std::string& program, const std::vector<std::string>& args,
                       ConsoleSink* console, const ChildLine* line, int input_fd) {
  errno = 0;
  const int code = start_and_wait(program, args, console, line, input_fd);
  // -1 is no exit code: the start failed (or the wait did), and errno says why.
  start_failure_ = code != -1   ? std::string()
                   : errno != 0 ? std::string(std::strerror(errno))
                                : std::string("it could not be started");
  return code;
}

int HostProcesses::start_and_wait(const std::string& program, const std::vector<std::string>& args,
                                  ConsoleSink* console, const ChildLine* line, int input_fd) {
  if (program.empty()) {
    errno = ENOENT;
    return -1;
  }
  if (console != nullptr) {
    return child::run_on_pty(program, args, *console,
                             {line ? -1 : keyboard_fd_, input_fd, &handed_down_, line, path()});
  }
  child::UniqueFd null_device(open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null_device.valid()) return -1;
  child::ChildSetup setup;
  setup.stdin_fd = setup.stdout_fd = setup.stderr_fd = null_device.get();
  if (input_fd >= 0) setup.stdin_fd = input_fd;
  if (line != nullptr) {
    setup.stdin_fd = line->in_fd;
    setup.stdout_fd = line->out_fd;
  }
  setup.handed_down = &handed_down_;
  setup.path = path();
  const pid_t pid = child::start_child(program, args, setup);
  if (pid < 0) return -1;
  return child::wait_unless_stopped(pid);
}

int HostProcesses::run_command_line(const std::string& line, ConsoleSink* console) {
  // An empty COMSPEC names no program; the host's shell is the sound choice.
  if (!comspec_ || comspec_->empty()) {
    // What the shell would do, done here: find the program, open the file
    // it reads, start it. Where any of that fails the shell runs the line
    // and says why, as it always did.
    if (std::optional<PlainCommand> plain = plain_command(line)) {
      // Found on PATH, by the name it is given, as the shell gives it.
      if (child::program_on_path(plain->words.front(), path())) {
        child::UniqueFd input;
        if (plain->input) input.reset(open(plain->input->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (!plain->input || input.valid()) {
          const std::vector<std::string> args(plain->words.begin() + 1, plain->words.end());
          return run(plain->words.front(), args, console, nullptr, input.get());
        }
      }
    }
    return spawn("/bin/sh", {"-c", line}, console);
  }
  return spawn(*comspec_, {"-c", line}, console);
}

}  // namespace trevask
