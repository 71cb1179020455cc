// The line format text and the port map: what names the caller's line.
#include <string>

#include "core/line_entry.h"

namespace trevask {
namespace {

constexpr std::size_t kFormatChars = 9;
constexpr int kDefaultDevices = 4;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// A plain decimal number that fits an int, nothing else.
std::optional<int> whole_number(std::string_view text) {
  // Nine digits give at most 999999999, so the sum below cannot overflow a 32-bit int. A sign is
  // refused like any other non-digit.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::optional<LineFormat> parse_line_format(std::string_view text) {
  // The cut comes before the reading: "115200N81" just fits, while "1152000N81" loses its stop bit
  // and is refused below for its length. It also keeps the speed to nine digits at most.
  text = text.substr(0, kFormatChars);
  LineFormat format;
  std::size_t at = 0;
  while (at < text.size() && is_digit(text[at])) {
    format.speed = format.speed * 10 + (text[at] - '0');
    ++at;
  }
  // The length test must come before the three reads that follow. Characters after the stop bit
  // are ignored, so "9600N81X" reads as "9600N81".
  if (at == 0 || format.speed == 0 || text.size() - at < 3) return std::nullopt;
  const char parity = text[at];
  const char data = text[at + 1];
  const char stop = text[at + 2];
  if ((parity != 'N' && parity != 'E' && parity != 'O') || (data != '7' && data != '8') ||
      (stop != '1' && stop != '2')) {
    return std::nullopt;
  }
  format.parity = parity;
  format.data_bits = data - '0';
  format.stop_bits = stop - '0';
  return format;
}

std::optional<LineEntry> com_line_entry(int com, const std::optional<std::string>& port_spec,
                                        const Environment& environment) {
  if (com < 1 || com > kComPorts) return std::nullopt;
  const std::string name = "TREVASK_COM" + std::to_string(com);
  const std::string* value = environment.get(name);
  std::string text;
  // A variable that is set but empty does not fall back to the default device: it ends at the
  // empty test below, so COM1 to COM4 can be left without a line.
  if (value != nullptr) {
    text = *value;
  } else if (com <= kDefaultDevices) {
    text = "/dev/ttyS" + std::to_string(com - 1);
  }
  if (text.empty()) return std::nullopt;

  LineEntry entry;
  if (text == "stdio") {
    entry.kind = LineEntry::Kind::stdio;
    return entry;
  }
  if (text.rfind("fd:", 0) == 0) {
    // "fd:7" gives descriptor 7; "fd:P" with a port_spec of "12" gives 12. A port_spec that is
    // absent or not a plain number leaves the port without a line.
    const std::string_view number = std::string_view(text).substr(3);
    // "fd:P": the BBS gives the descriptor's number in -P, call by call.
    std::optional<int> fd = number == "P" ? (port_spec ? whole_number(*port_spec) : std::nullopt)
                                          : whole_number(number);
    if (!fd) return std::nullopt;
    entry.kind = LineEntry::Kind::descriptor;
    entry.fd = *fd;
    return entry;
  }
  // The text is not empty here, so front() is valid. Only its form is checked; the device is not
  // opened.
  if (text.front() != '/') return std::nullopt;
  entry.kind = LineEntry::Kind::device;
  entry.device = text;
  return entry;
}

}  // namespace trevask
