/*
 * Turns the port options of the command line into one CallerLine: the mode, the COM number, the
 * port map's entry for it and, where the line cannot be had, the failure to report. A port
 * specification together with a DTE speed selects the UART, otherwise a FOSSIL port is used if one
 * was given. The entry is looked up before the failure is judged, because both modes treat a
 * missing entry as a port that cannot be opened.
 */
#include "core/caller_line.h"

#include "core/command_line.h"
#include "core/config.h"

namespace trevask {
namespace {

// Lies outside the 0 to 7 that the command line accepts for -X, so no accepted port can be
// mistaken for it.
constexpr int16_t kNoFossilPort = 200;
constexpr long kLowestSpeed = 300;
constexpr long kHighestSpeed = 115200;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Signed 32-bit decimal: leading blanks and a sign, digits up to the first
// other character, none giving 0.
long read_speed(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  // Unsigned arithmetic makes an overlong number wrap at 32 bits, where signed overflow would be
  // undefined.
  uint32_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + static_cast<uint32_t>(text[at] - '0');
  }
  if (negative) value = 0 - value;
  return static_cast<int32_t>(value);
}

// The UART's checks in their order: the IRQ, the speed, then whether the
// kit takes the format and the port has a line at all.
std::optional<CallerLine::Failure> uart_failure(const CommandLine& cl, const CallerLine& line,
                                                int16_t irq) {
  if (irq < 2 || irq > 7) {
    return CallerLine::Failure{"ERROR: Invalid IRQ number '" + std::to_string(irq) + "'",
                               kCommPortExit};
  }
  const long speed = read_speed(*cl.dte_speed);
  // The speed must also be a multiple of 300: 115200 is 384 times 300 and passes, while 1000
  // leaves 100 and is refused.
  if (speed < kLowestSpeed || speed > kHighestSpeed || speed % 300 != 0) {
    return CallerLine::Failure{"ERROR: Invalid DTE speed '" + std::to_string(speed) + "'",
                               kCommPortExit};
  }
  if (!line.format || !line.entry) return CallerLine::Failure{line.cannot_open, kCommPortExit};
  return std::nullopt;
}

}  // namespace

UartSpec parse_port_spec(std::string_view port_spec) {
  UartSpec uart;
  const std::size_t comma = port_spec.find(',');
  if (comma == std::string_view::npos) {
    // Without a comma only the first character counts. Anything but 1 or 2 leaves the IRQ at 0,
    // which uart_failure refuses.
    const char first = port_spec.empty() ? '\0' : port_spec.front();
    if (first == '1') uart = {0x3F8, 4};
    if (first == '2') uart = {0x2F8, 3};
    return uart;
  }
  for (std::size_t at = 0; at < comma && hex_digit(port_spec[at]) >= 0; ++at) {
    // The mask keeps the low 16 bits. For "3E8,5" the base runs 3, 62, 1000, which is 0x3E8, and
    // the IRQ is then read as 5.
    uart.base = (uart.base * 16 + static_cast<unsigned>(hex_digit(port_spec[at]))) & 0xFFFF;
  }
  uart.irq = read_number(port_spec.substr(comma + 1));
  return uart;
}

std::optional<int> com_of_base(unsigned base) {
  switch (base) {
    case 0x3F8:
      return 1;
    case 0x2F8:
      return 2;
    case 0x3E8:
      return 3;
    case 0x2E8:
      return 4;
    default:
      return std::nullopt;
  }
}

CallerLine resolve_caller_line(const CommandLine& cl, const Environment& environment) {
  CallerLine line;
  UartSpec uart;
  // Both values are needed here; a port without a speed, or a speed without a port, falls through
  // to the FOSSIL test.
  if (cl.port_spec && cl.dte_speed) {
    line.mode = CallerLine::Mode::uart;
    uart = parse_port_spec(*cl.port_spec);
    line.com = com_of_base(uart.base);
    // The kit reads the format from the speed text as it was written.
    line.format = parse_line_format(*cl.dte_speed + "N81");
    line.cannot_open = "ERROR: Can't open COM port";
  } else if (cl.fossil_port != kNoFossilPort) {
    line.mode = CallerLine::Mode::fossil;
    line.com = cl.fossil_port + 1;
    line.cannot_open = "ERROR: Can't open FOSSIL port";
  } else {
    line.failure =
        CallerLine::Failure{"ERROR: No communication information defined...continuing", 0};
    return line;
  }
  if (line.com) line.entry = com_line_entry(*line.com, cl.port_spec, environment);
  if (line.entry && line.entry->kind == LineEntry::Kind::stdio) line.driver_line = ChildLine{0, 1};
  // A FOSSIL line fails only for want of an entry, since its IRQ, speed and format are not ours to
  // check.
  line.failure = line.mode == CallerLine::Mode::uart ? uart_failure(cl, line, uart.irq)
                 : line.entry                        ? std::nullopt
                              : std::optional(CallerLine::Failure{line.cannot_open, kCommPortExit});
  return line;
}

}  // namespace trevask
