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

namespace trevask {

// Bytes the line holds for sending: transmit free space counts down from it.
inline constexpr int kTransmitBufferSize = 2048;

// A line format text as the serial kit reads it: at most its first nine
// characters, the speed's decimal digits, then the parity letter N, E or O,
// the data bits 8 or 7 and the stop bits 1 or 2.
struct LineFormat {
  long speed = 0;
  char parity = 'N';
  int data_bits = 8;
  int stop_bits = 1;
};

// nullopt when the kit would refuse the text (no digits, a speed of 0, a
// letter or digit out of place, the text too short).
std::optional<LineFormat> parse_line_format(std::string_view text);

// One entry of the port map: where COM n's line is.
struct LineEntry {
  enum class Kind { device, descriptor, stdio };
  Kind kind = Kind::device;
  std::string device;  // kind device: the host path
  int fd = -1;         // kind descriptor: the handed-down descriptor's number

  bool operator==(const LineEntry&) const = default;
};

inline constexpr int kComPorts = 8;

// COM `com` (1 to 8) as the map names it: TREVASK_COM<n> of `environment`,
// else /dev/ttyS0 to /dev/ttyS3 for COM1 to COM4. An entry is a device path,
// "fd:N" (descriptor N), "fd:P" (the descriptor whose number `port_spec`
// gives, as a BBS passes its socket in -P) or "stdio". nullopt: COM `com`
// has no line (unset above COM4, an empty entry, or one that reads as none
// of these).
std::optional<LineEntry> com_line_entry(int com, const std::optional<std::string>& port_spec,
                                        const Environment& environment);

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
