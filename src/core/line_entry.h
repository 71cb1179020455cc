// What names the caller's line: the line format text, the port map's
// entries, and the line as a protocol driver's standard input and output.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/environment.h"

namespace trevask {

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

// The caller's line as a protocol driver's standard input and output.
struct ChildLine {
  int in_fd = 0;
  int out_fd = 1;
};

}  // namespace trevask
