// The caller's line: a serial device, a descriptor the BBS handed down, or
// standard input/output. The remote link speaks to it only through Line,
// whose calls never block; every wait is the caller's, through its clock.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/environment.h"
#include "core/line_entry.h"

namespace trevask {

// Bytes the line holds for sending: transmit free space counts down from it.
inline constexpr int kTransmitBufferSize = 2048;

class Line {
 public:
  virtual ~Line() = default;
  // Carrier detect: DCD on a line with modem lines; on one without (a
  // pseudo-terminal, a socket, a pipe), the other end is still open.
  virtual bool carrier() = 0;
  // How many more bytes the line takes: kTransmitBufferSize less what is
  // still waiting to go out; never below 0.
  virtual int transmit_free() = 0;
  // Everything queued has gone out.
  virtual bool transmit_empty() = 0;
  // Queues at most transmit_free() bytes of `bytes` without waiting; how
  // many were taken.
  virtual std::size_t write(std::string_view bytes) = 0;
  // Throws away what the caller has typed and nobody read.
  virtual void purge_input() = 0;
  // Puts back what opening changed and closes what opening opened; a
  // descriptor that was handed down stays open.
  virtual void close() = 0;
};

class LineOpener {
 public:
  virtual ~LineOpener() = default;
  // Opens the line of `entry`, the caller's as resolve_caller_line decided
  // it. With `format` (the UART path) a serial device is set to it; without
  // (the FOSSIL path) its settings are left as the BBS made them. Null when
  // it cannot be opened.
  virtual std::unique_ptr<Line> open(const LineEntry& entry, const LineFormat* format) = 0;
};

}  // namespace trevask
