// The caller's line on the host: a termios device Trevask opens, a
// descriptor the BBS handed down, or standard input/output.
#pragma once

#include <memory>
#include <vector>

#include "ports/line.h"

namespace trevask {

class HostLineOpener : public LineOpener {
 public:
  // `handed_down` lists the descriptors from 3 up the program was started
  // with: only those (and 0 to 2) can be a descriptor line, never one of ours.
  explicit HostLineOpener(std::vector<int> handed_down);
  std::unique_ptr<Line> open(const LineEntry& entry, const LineFormat* format) override;

 private:
  std::vector<int> handed_down_;
};

// Whether descriptor `fd` reaches the caller: it is the line of `entry`
// (the same socket, pipe or terminal), or, for standard input/output, one
// of our own standard input or output.
bool is_caller_line(int fd, const LineEntry& entry);
// The same, where there may be no caller's line at all.
bool reaches_caller(int fd, const std::optional<LineEntry>& line);
// The same for our own standard output or standard error.
enum class StandardStream { output, error };
bool reaches_caller(StandardStream stream, const std::optional<LineEntry>& line);

// Opens the line of one map entry; null when it cannot be had.
std::unique_ptr<Line> open_host_line(const LineEntry& entry, const LineFormat* format);

namespace line_posix {

// Sets the output and input speed of the serial device `fd` to `speed`
// bits per second, whether or not termios has a constant for it.
bool set_any_speed(int fd, long speed);
// The speed of `fd` when it is one without a termios constant, else 0.
long any_speed(int fd);

}  // namespace line_posix

}  // namespace trevask
