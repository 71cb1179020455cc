// The caller's line as a BBS on Linux hands it to a protocol, for
// whole-program tests that play the caller: a socket pair (its program end
// handed down as a descriptor or put on standard input/output), a
// pseudo-terminal pair (a telnet or SSH caller), or a serial device (a socat
// pseudo-terminal pair that the program opens by name). And rz, receiving at
// the caller's end.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "support/background.h"

namespace trevask::testing {

enum class LineKind { socket, terminal, device };

class CallerLine {
 public:
  // A device's two ends are links made in `dir`. `raw` sets a terminal's
  // program end raw, as a BBS does before it hands a telnet caller over.
  CallerLine(LineKind kind, const std::string& dir, bool raw = false);
  ~CallerLine();
  CallerLine(const CallerLine&) = delete;
  CallerLine& operator=(const CallerLine&) = delete;

  // Both ends are there.
  bool ready() const { return caller_fd >= 0 && (kind == LineKind::device || program_fd >= 0); }

  // The caller hangs up: a device's far side goes, a socket is shut down,
  // and the test lets go of the program's end, so that whatever reads the
  // caller's end sees the line end.
  void hang_up();
  // The caller is gone before the run starts.
  void close_caller_end();

  const LineKind kind;
  std::string device;   // device: the path the program opens
  int program_fd = -1;  // socket, terminal: the end the program is given
  int caller_fd = -1;   // the test's end; every descriptor here is close-on-exec

 private:
  std::unique_ptr<Background> socat_;
};

// rz at the caller's end of `line`, receiving into `dir`; its messages go
// to rz.log beside `dir`.
class RzCaller {
 public:
  RzCaller(CallerLine& line, const std::string& dir);

  // Once the run is over: the caller hangs up and rz ends. sz has every
  // file acknowledged before it ends, so nothing is cut short; rz is only
  // spared the wait for a sign-off the line may have dropped (seconds, where
  // sz flushes a pseudo-terminal as it leaves). rz's exit code; none when it
  // did not end.
  std::optional<int> finish();

 private:
  CallerLine& line_;
  Background rz_;
};

}  // namespace trevask::testing
