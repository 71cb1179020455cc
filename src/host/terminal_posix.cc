#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>

#include "host/line_posix.h"
#include "ports/terminal.h"

namespace trevask {
namespace {

constexpr int kDefaultRows = 25;
constexpr int kDefaultColumns = 80;

// Asks the environment's locale without leaving it set for the rest of the
// program, whose texts are bytes of code page 437.
bool locale_is_utf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  std::string saved = current != nullptr ? current : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = nl_langinfo(CODESET);
    utf8 = codeset != nullptr &&
           (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

// What a signal handler needs to give the terminal back: set before the
// handlers are installed, read only by them.
struct HeldKeyboard {
  int keyboard_fd = -1;
  int output_fd = -1;
  termios saved{};
};
HeldKeyboard held;
volatile sig_atomic_t keyboard_is_held = 0;

void restore_keyboard() {
  if (keyboard_is_held) tcsetattr(held.keyboard_fd, TCSANOW, &held.saved);
}

// Stopped from outside (Ctrl-C, the BBS ending the node): colours reset and
// keys echoed again, then the signal does what it would have done.
void give_back_and_stop(int signal_number) {
  restore_keyboard();
  static const char reset[] = "\x1b[0m\r\n";
  if (held.output_fd >= 0) {
    ssize_t ignored = ::write(held.output_fd, reset, sizeof reset - 1);
    (void)ignored;
  }
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// Whether the program has put a handler of its own on `signal_number`.
bool handled_by_program(int signal_number) {
  struct sigaction current {};
  if (sigaction(signal_number, nullptr, &current) != 0) return false;
  return current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN &&
         current.sa_handler != give_back_and_stop;
}

bool window_size(int fd, winsize& size) {
  return ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0;
}

}  // namespace

namespace {

// The console the sysop named: a terminal, and not the caller's.
std::unique_ptr<LocalTerminal> open_named_console(const ConsolePlan& plan) {
  const std::string path = plan.console;
  if (path.empty() || path == "none") return nullptr;
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (!isatty(fd) || reaches_caller(fd, plan.caller_line)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<LocalTerminal>(LocalTerminal::Opened{fd, fd, fd, locale_is_utf8()});
}

}  // namespace

std::unique_ptr<LocalTerminal> LocalTerminal::open(const ConsolePlan& plan) {
  if (plan.console != nullptr) return open_named_console(plan);
  // With the caller on our standard handles, our terminal is the caller's.
  if (plan.caller_line && plan.caller_line->kind == LineEntry::Kind::stdio) return nullptr;
  int output_fd = -1;
  int owned_fd = -1;
  if (isatty(STDOUT_FILENO)) {
    output_fd = STDOUT_FILENO;
  } else {
    owned_fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (owned_fd < 0) return nullptr;
    output_fd = owned_fd;
  }
  if (reaches_caller(output_fd, plan.caller_line)) {
    if (owned_fd >= 0) ::close(owned_fd);
    return nullptr;
  }
  int keyboard_fd = -1;
  if (isatty(STDIN_FILENO) && !reaches_caller(STDIN_FILENO, plan.caller_line)) {
    keyboard_fd = STDIN_FILENO;
  } else {
    if (owned_fd < 0) owned_fd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (owned_fd >= 0 && !reaches_caller(owned_fd, plan.caller_line)) keyboard_fd = owned_fd;
  }
  return std::make_unique<LocalTerminal>(
      Opened{output_fd, keyboard_fd, owned_fd, locale_is_utf8()});
}

LocalTerminal::LocalTerminal(const Opened& opened)
    : output_fd_(opened.output_fd),
      keyboard_fd_(opened.keyboard_fd),
      owned_fd_(opened.owned_fd),
      utf8_(opened.utf8) {}

LocalTerminal::~LocalTerminal() {
  if (owned_fd_ >= 0) ::close(owned_fd_);
}

void LocalTerminal::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(output_fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a terminal that has gone away: the run goes on headless
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void LocalTerminal::hold_keyboard() {
  // A console that goes away must not end a transfer half done: the run
  // goes on headless and still ends through its own exit routine. A program
  // that handles HUP itself (to stop cleanly) keeps its handler.
  if (!handled_by_program(SIGHUP)) std::signal(SIGHUP, SIG_IGN);
  held.output_fd = output_fd_;
  if (keyboard_fd_ < 0 || keyboard_is_held || tcgetattr(keyboard_fd_, &held.saved) != 0) return;
  held.keyboard_fd = keyboard_fd_;
  termios quiet = held.saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
  if (tcsetattr(keyboard_fd_, TCSANOW, &quiet) != 0) return;
  keyboard_is_held = 1;
  // INT and TERM, where the program has no handler of its own (it gives the
  // terminal back in its exit routine when it does), and QUIT.
  for (int signal_number : {SIGINT, SIGTERM, SIGQUIT}) {
    if (!handled_by_program(signal_number)) std::signal(signal_number, give_back_and_stop);
  }
}

void LocalTerminal::release_keyboard() {
  restore_keyboard();
  keyboard_is_held = 0;
}

int LocalTerminal::rows() const {
  winsize size{};
  return window_size(output_fd_, size) ? size.ws_row : kDefaultRows;
}

int LocalTerminal::columns() const {
  winsize size{};
  return window_size(output_fd_, size) ? size.ws_col : kDefaultColumns;
}

}  // namespace trevask
