// A child on a pseudo-terminal: what it writes to its terminal is passed on
// to a console sink, and the local keyboard is typed into it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>

#include "host/child_posix.h"
#include "host/stop_signals.h"

namespace trevask::child {
namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Output is handed to the sink as it comes; the sink is told to redraw when
// the child pauses this long, or at the latest this often while output
// keeps flowing, so that a busy child is drawn in batches and not per read.
constexpr milliseconds kQuiet{20};
constexpr milliseconds kMaxFrameGap{50};
// Without a pidfd the child's end is looked for at least this often.
constexpr milliseconds kExitCheck{50};
// After the child has ended, what is still in flight is read until the
// terminal has been quiet this long (only a process that the child left
// behind holding the terminal can make this wait at all), or at most:
constexpr milliseconds kDrainQuiet{100};
constexpr milliseconds kDrainLimit{1000};
// Keystrokes the child has not taken yet are held up to this many bytes.
constexpr size_t kTypeAheadLimit = 4096;

struct Pty {
  UniqueFd master;
  UniqueFd slave;
};

// A terminal pair whose ends are never inherited by accident.
bool open_pty(Pty& pty, int columns, int rows) {
  pty.master.reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!pty.master.valid() || grantpt(pty.master.get()) != 0 || unlockpt(pty.master.get()) != 0) {
    return false;
  }
  char name[128];
  if (ptsname_r(pty.master.get(), name, sizeof name) != 0) return false;
  pty.slave.reset(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!pty.slave.valid()) return false;
  winsize size{};
  size.ws_col = static_cast<unsigned short>(std::clamp(columns, 1, 0xFFFF));
  size.ws_row = static_cast<unsigned short>(std::clamp(rows, 1, 0xFFFF));
  ioctl(pty.slave.get(), TIOCSWINSZ, &size);
  return fcntl(pty.master.get(), F_SETFL, fcntl(pty.master.get(), F_GETFL) | O_NONBLOCK) == 0;
}

// The local keyboard for one run. When it is a terminal, each key goes to
// the child as it is pressed, unechoed here (the child's terminal echoes),
// with Ctrl-C and the like reaching the child instead of us; the former
// modes come back afterwards. Our controlling terminal while we are not in
// its foreground is not touched: reading it would stop us.
class Keyboard {
 public:
  explicit Keyboard(int fd) {
    if (fd < 0) return;
    if (!isatty(fd)) {
      fd_ = fd;
      return;
    }
    const pid_t foreground = tcgetpgrp(fd);
    if ((foreground >= 0 && foreground != getpgrp()) || tcgetattr(fd, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_iflag &= ~(IGNBRK | BRKINT | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &raw) != 0) return;
    fd_ = restore_fd_ = fd;
  }
  ~Keyboard() {
    if (restore_fd_ >= 0) tcsetattr(restore_fd_, TCSANOW, &saved_);
  }
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  int fd() const { return fd_; }
  void lost() { fd_ = -1; }

 private:
  int fd_ = -1;
  int restore_fd_ = -1;  // a terminal whose modes we changed
  termios saved_{};
};

// Ends and reaps the child if we leave before it has ended, so that no run
// outlives its bracket: told to end like the run when it was asked to stop,
// killed when anything else made us leave (a sink that throws).
class ChildGuard {
 public:
  explicit ChildGuard(pid_t pid) : pid_(pid) {}
  ~ChildGuard() {
    if (pid_ <= 0) return;
    if (const int signal = stop_signal(); signal != 0) {
      end_child(pid_, signal);
      return;
    }
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    wait_exit_code(pid_);
  }
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;
  void ended() { pid_ = -1; }

 private:
  pid_t pid_;
};

class PtyRun {
 public:
  PtyRun(int master, pid_t pid, ChildGuard& guard, ConsoleSink& console, Keyboard& keyboard)
      : master_(master), pid_(pid), guard_(guard), console_(console), keyboard_(keyboard) {
    // Called directly: this C library's declaration is not usable from C++.
    pidfd_.reset(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  }

  int run() {
    int code = -1;
    while (!ended(code)) {
      // Asked to stop (INT, TERM, HUP): the guard ends the child on our way
      // out, and the caller sees a child that failed.
      if (stop_signal() != 0) return -1;
      step();
    }
    drain();
    if (undrawn_) redraw();
    return code;
  }

 private:
  enum Slot { kMaster, kKeyboard, kPid, kStop, kSlots };

  bool ended(int& code) {
    if (!exit_seen_ || !poll_exit_code(pid_, code)) return false;
    guard_.ended();
    return true;
  }

  void step() {
    pollfd fds[kSlots] = {{-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {stop_wake_fd(), POLLIN, 0}};
    if (master_open_) {
      fds[kMaster] = {master_, static_cast<short>(POLLIN | (to_child_.empty() ? 0 : POLLOUT)), 0};
    }
    if (keyboard_.fd() >= 0 && master_open_ && to_child_.size() < kTypeAheadLimit) {
      fds[kKeyboard] = {keyboard_.fd(), POLLIN, 0};
    }
    if (pidfd_.valid()) fds[kPid] = {pidfd_.get(), POLLIN, 0};

    const int ready = poll(fds, kSlots, timeout_ms());
    if (ready < 0 && errno != EINTR) {
      // Nothing sensible to wait on any more: only the child's end is left.
      master_open_ = false;
      pidfd_.reset();
    }
    if (ready > 0) {
      if (fds[kMaster].revents & (POLLIN | POLLHUP | POLLERR)) read_output();
      if (fds[kKeyboard].revents) read_keyboard();
      if (!to_child_.empty() && master_open_) type_into_child();
    }
    if (undrawn_) {
      const auto now = SteadyClock::now();
      if (now - last_output_ >= kQuiet || now - last_redraw_ >= kMaxFrameGap) redraw();
    }
    // With a pidfd its readiness says the child has ended; without one the
    // child is asked on every round, which the time-out keeps frequent.
    exit_seen_ = !pidfd_.valid() || (ready > 0 && fds[kPid].revents != 0);
  }

  int timeout_ms() const {
    milliseconds wait{-1};
    if (undrawn_) {
      const auto now = SteadyClock::now();
      const auto due = std::min(last_output_ + kQuiet, last_redraw_ + kMaxFrameGap);
      wait = std::max(milliseconds{0}, std::chrono::ceil<milliseconds>(due - now));
    }
    if (!pidfd_.valid()) {
      // Once the terminal is closed the child's end is near: look sooner.
      const milliseconds check = master_open_ ? kExitCheck : kExitCheck / 10;
      wait = wait.count() < 0 ? check : std::min(wait, check);
    }
    return static_cast<int>(wait.count());
  }

  // Reads what the terminal holds; false once it holds nothing more for now.
  // An error (EIO) means that no process has the terminal open any more.
  bool read_output() {
    for (;;) {
      const ssize_t got = read(master_, buffer_, sizeof buffer_);
      if (got > 0) {
        console_.child_output(std::string_view(buffer_, static_cast<size_t>(got)));
        if (!undrawn_) last_redraw_ = SteadyClock::now();
        undrawn_ = true;
        last_output_ = SteadyClock::now();
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && errno == EAGAIN) return true;
      master_open_ = false;
      return false;
    }
  }

  void read_keyboard() {
    char keys[256];
    const ssize_t got = read(keyboard_.fd(), keys, sizeof keys);
    if (got > 0) {
      to_child_.append(keys, static_cast<size_t>(got));
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      keyboard_.lost();
    }
  }

  void type_into_child() {
    const ssize_t put = write(master_, to_child_.data(), to_child_.size());
    if (put > 0) to_child_.erase(0, static_cast<size_t>(put));
  }

  // The child has ended; its last words may still be on their way.
  void drain() {
    const auto limit = SteadyClock::now() + kDrainLimit;
    while (read_output() && SteadyClock::now() < limit) {
      pollfd fd = {master_, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(kDrainQuiet.count())) == 0) break;
    }
  }

  void redraw() {
    console_.idle();
    undrawn_ = false;
    last_redraw_ = SteadyClock::now();
  }

  const int master_;
  const pid_t pid_;
  ChildGuard& guard_;
  ConsoleSink& console_;
  Keyboard& keyboard_;
  UniqueFd pidfd_;
  bool master_open_ = true;
  bool exit_seen_ = false;
  bool undrawn_ = false;
  SteadyClock::time_point last_output_{};
  SteadyClock::time_point last_redraw_{};
  std::string to_child_;
  char buffer_[65536];
};

}  // namespace

int run_on_pty(const std::string& program, const std::vector<std::string>& args,
               ConsoleSink& console, const PtyOptions& run) {
  Pty pty;
  if (!open_pty(pty, console.columns(), console.rows())) return -1;
  Keyboard keyboard(run.line ? -1 : run.keyboard_fd);
  UniqueFd null_device;
  if (keyboard.fd() < 0) {
    null_device.reset(open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!null_device.valid()) return -1;
  }

  ChildSetup setup;
  setup.stdin_fd = keyboard.fd() >= 0 ? pty.slave.get() : null_device.get();
  if (run.input_fd >= 0) setup.stdin_fd = run.input_fd;
  setup.stdout_fd = setup.stderr_fd = setup.controlling_tty = pty.slave.get();
  if (run.line != nullptr) {
    setup.stdin_fd = run.line->in_fd;
    setup.stdout_fd = run.line->out_fd;
  }
  setup.handed_down = run.handed_down;
  setup.path = run.path;
  const pid_t pid = start_child(program, args, setup);
  const int start_error = errno;
  // From here the child holds the only handles on its terminal, so that its
  // end shows on the master side.
  pty.slave.reset();
  null_device.reset();
  if (pid < 0) {
    errno = start_error;  // why it did not start, for the report
    return -1;
  }

  ChildGuard guard(pid);
  auto session = std::make_unique<PtyRun>(pty.master.get(), pid, guard, console, keyboard);
  return session->run();
}

}  // namespace trevask::child
