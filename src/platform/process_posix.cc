#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/child_posix.h"
#include "platform/process.h"

namespace trevask {
namespace child {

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

[[noreturn]] void exec_in_child(char* const argv[], const ChildSetup& setup, int max_fd,
                                int error_pipe) {
  // A fresh start for signals: exec keeps ignored signals and the blocked
  // mask, and an archiver that cannot die of SIGPIPE can hang.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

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
  mark_rest_cloexec(setup.handed_down, max_fd);

  execvp(argv[0], argv);
  int e = errno;
  (void)!write(error_pipe, &e, sizeof e);
  _exit(127);
}

int highest_fd_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur > 65536) {
    return 65536;
  }
  return static_cast<int>(limit.rlim_cur);
}

}  // namespace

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
  const int max_fd = highest_fd_limit();

  // The child reports a failed exec through this pipe; a successful exec
  // closes it, which the parent reads as end of file.
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  UniqueFd error_read(ends[0]);
  UniqueFd error_write(ends[1]);

  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) exec_in_child(argv.data(), setup, max_fd, error_write.get());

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
                       ConsoleSink* console, const ChildLine* line) {
  if (console != nullptr) {
    return child::run_on_pty(program, args, *console,
                             {line ? -1 : keyboard_fd_, &handed_down_, line});
  }
  child::UniqueFd null_device(open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null_device.valid()) return -1;
  child::ChildSetup setup;
  setup.stdin_fd = setup.stdout_fd = setup.stderr_fd = null_device.get();
  if (line != nullptr) {
    setup.stdin_fd = line->in_fd;
    setup.stdout_fd = line->out_fd;
  }
  setup.handed_down = &handed_down_;
  const pid_t pid = child::start_child(program, args, setup);
  if (pid < 0) return -1;
  return child::wait_exit_code(pid);
}

int HostProcesses::run_command_line(const std::string& line, ConsoleSink* console) {
  // An empty COMSPEC names no program; the host's shell is the sound choice.
  const char* comspec = std::getenv("COMSPEC");
  const std::string processor = comspec != nullptr && *comspec != '\0' ? comspec : "/bin/sh";
  return spawn(processor, {"-c", line}, console);
}

}  // namespace trevask
