/*
 * Picks the terminal to draw on and the one to read keys from, then carries the display's bytes
 * and size questions to it. LocalTerminal::open() settles the descriptors and the character set
 * once, and the object keeps them for its lifetime. Output and keyboard may share one /dev/tty
 * descriptor, which the object owns and closes.
 */
#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>

#include "platform/terminal.h"

namespace trevask {
namespace {

constexpr int kDefaultRows = 25;
constexpr int kDefaultColumns = 80;

// Asks the environment's locale without leaving it set for the rest of the
// program, whose texts are bytes of code page 437.
bool locale_is_utf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  // Copied, because a later setlocale call may overwrite the string that `current` points to.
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

// A size of zero rows or columns counts as no answer, so the callers fall back to 25 by 80.
bool window_size(int fd, winsize& size) {
  return ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0;
}

}  // namespace

std::unique_ptr<LocalTerminal> LocalTerminal::open() {
  int output_fd = -1;
  int owned_fd = -1;
  if (isatty(STDOUT_FILENO)) {
    output_fd = STDOUT_FILENO;
  } else {
    // Opened for reading too, so that the keyboard can use the same descriptor when standard input
    // is not a terminal.
    owned_fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (owned_fd < 0) return nullptr;
    output_fd = owned_fd;
  }
  int keyboard_fd = -1;
  if (isatty(STDIN_FILENO)) {
    keyboard_fd = STDIN_FILENO;
  } else {
    // Failure here leaves -1: the screen still works, without a keyboard.
    if (owned_fd < 0) owned_fd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    keyboard_fd = owned_fd;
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
    // A write may take only part of the bytes; the loop sends the rest.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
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
