/*
 * Makes both ends of a caller's line for each kind and runs rz on the test's end. A system call
 * that fails while the line is being set up leaves a descriptor at -1, which ready() reports.
 * RzCaller borrows the line, so the line must outlive it.
 */
#include "support/caller_line.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <vector>

namespace trevask::testing {

CallerLine::CallerLine(LineKind kind_in, const std::string& dir, bool raw) : kind(kind_in) {
  switch (kind) {
    case LineKind::socket: {
      int ends[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
        program_fd = ends[0];
        caller_fd = ends[1];
      }
      return;
    }
    case LineKind::terminal: {
      caller_fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (caller_fd < 0 || grantpt(caller_fd) != 0 || unlockpt(caller_fd) != 0) return;
      program_fd = open(ptsname(caller_fd), O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (raw && program_fd >= 0) {
        termios settings{};
        tcgetattr(program_fd, &settings);
        cfmakeraw(&settings);
        tcsetattr(program_fd, TCSANOW, &settings);
      }
      return;
    }
    case LineKind::device: {
      device = dir + "/node";
      const std::string caller_end = dir + "/caller";
      socat_ = std::make_unique<Background>(std::vector<std::string>{
          "socat", "pty,raw,echo=0,link=" + device, "pty,raw,echo=0,link=" + caller_end});
      // The links appear only once socat has made its terminals, so opening earlier could fail.
      // program_fd stays -1 here, because the program opens the device by name.
      if (wait_for_file(device) && wait_for_file(caller_end)) {
        caller_fd = open(caller_end.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      }
      return;
    }
  }
}

CallerLine::~CallerLine() {
  if (program_fd >= 0) close(program_fd);
  if (caller_fd >= 0) close(caller_fd);
}

void CallerLine::hang_up() {
  if (socat_) socat_->stop();
  // On a pseudo-terminal shutdown fails harmlessly, and closing program_fd below is what ends the
  // line.
  if (caller_fd >= 0) shutdown(caller_fd, SHUT_RDWR);
  if (program_fd >= 0) close(program_fd);
  program_fd = -1;
}

void CallerLine::close_caller_end() {
  if (caller_fd >= 0) close(caller_fd);
  caller_fd = -1;
}

// exec puts rz in the shell's place, so the process waited for is rz itself.
RzCaller::RzCaller(CallerLine& line, const std::string& dir)
    : line_(line), rz_({"sh", "-c", "exec rz -y 2>../rz.log"}, line.caller_fd, dir) {}

std::optional<int> RzCaller::finish() {
  line_.hang_up();
  return rz_.wait_for(std::chrono::seconds(5));
}

}  // namespace trevask::testing
