/*
 * Opens the caller's line from what the command line names and records the outcome in comm_mode_.
 * open_remote_link picks the way: a port spec together with a speed goes to open_uart, otherwise a
 * FOSSIL port number goes to open_fossil, and with neither the run carries on without a link. Both
 * openers get the line through open_line and set line_ and comm_mode_ only once they have it, so a
 * failure is reported, returns kCommPortExit and leaves both as they were.
 */
#include <cstdint>
#include <new>
#include <string>

#include "config/config.h"
#include "remote/remote.h"

namespace trevask {
namespace {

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
  uint32_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    // Unsigned arithmetic lets a long number wrap modulo 2^32 without undefined behaviour:
    // 4294967596 becomes 300.
    value = value * 10 + static_cast<uint32_t>(text[at] - '0');
  }
  if (negative) value = 0 - value;
  return static_cast<int32_t>(value);
}

}  // namespace

int16_t CallerTalk::fail(const std::string& message) {
  reporter_.report_error(message);
  return kCommPortExit;
}

// A line object that cannot be had is the old ring buffer that could not
// be allocated.
std::unique_ptr<Line> CallerTalk::open_line(int com, const LineFormat* format, bool& no_memory) {
  if (lines_ == nullptr) return nullptr;
  try {
    return lines_->open(com, command_line_.port_spec, format);
  } catch (const std::bad_alloc&) {
    // The flag lets open_uart tell a lack of memory from a port that would not open; both return
    // null.
    no_memory = true;
    return nullptr;
  }
}

int16_t CallerTalk::open_uart() {
  const CommandLine& cl = command_line_;
  const UartSpec uart = parse_port_spec(*cl.port_spec);
  // A spec without a comma that starts with neither 1 nor 2 keeps IRQ 0 and is refused here,
  // before its base is looked at.
  if (uart.irq < 2 || uart.irq > 7) {
    return fail("ERROR: Invalid IRQ number '" + std::to_string(uart.irq) + "'");
  }
  const long speed = read_speed(*cl.dte_speed);
  if (speed < kLowestSpeed || speed > kHighestSpeed || speed % 300 != 0) {
    return fail("ERROR: Invalid DTE speed '" + std::to_string(speed) + "'");
  }
  // The kit reads the format from the speed text as it was written.
  const std::optional<LineFormat> format = parse_line_format(*cl.dte_speed + "N81");
  const std::optional<int> com = com_of_base(uart.base);
  bool no_memory = false;
  std::unique_ptr<Line> line;
  // A base outside the four COM addresses gives no number, so the line stays null and is reported
  // below as a port that can't be opened.
  if (format && com) line = open_line(*com, &*format, no_memory);
  if (no_memory) return fail("ERROR: Insufficient memory (ring buffer)");
  if (!line) return fail("ERROR: Can't open COM port");
  line_ = std::move(line);
  comm_mode_ = kUartOpen;
  return 0;
}

int16_t CallerTalk::open_fossil() {
  bool no_memory = false;
  // FOSSIL port N is COM N+1; its settings stay as the BBS made them.
  std::unique_ptr<Line> line = open_line(command_line_.fossil_port + 1, nullptr, no_memory);
  if (!line) {
    reporter_.report_error("ERROR: Can't open FOSSIL port");
    return kCommPortExit;
  }
  line_ = std::move(line);
  comm_mode_ = kFossilOpen;
  return 0;
}

UartSpec parse_port_spec(std::string_view port_spec) {
  UartSpec uart;
  const std::size_t comma = port_spec.find(',');
  // Without a comma only the first character counts: "1" and "15" both give 0x3F8 and IRQ 4.
  if (comma == std::string_view::npos) {
    const char first = port_spec.empty() ? '\0' : port_spec.front();
    if (first == '1') uart = {0x3F8, 4};
    if (first == '2') uart = {0x2F8, 3};
    return uart;
  }
  // Reading ends at the first character that is not a hex digit, so "0x3F8,4" stops at the x with
  // base 0; the mask keeps 16 bits, so "103F8,4" gives 0x03F8.
  for (std::size_t at = 0; at < comma && hex_digit(port_spec[at]) >= 0; ++at) {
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

std::optional<int> caller_com(const CommandLine& cl) {
  // The same order of choice as in open_remote_link; change both together.
  if (cl.port_spec && cl.dte_speed) return com_of_base(parse_port_spec(*cl.port_spec).base);
  if (cl.fossil_port != kNoFossilPort) return cl.fossil_port + 1;
  return std::nullopt;
}

int16_t CallerTalk::open_remote_link() {
  const CommandLine& cl = command_line_;
  if (comm_mode_ == kNoLink) return 0;
  if (cl.port_spec && cl.dte_speed) return open_uart();
  if (cl.fossil_port == kNoFossilPort) {
    reporter_.report_error("ERROR: No communication information defined...continuing");
    comm_mode_ = kNoLink;
    return 0;
  }
  return open_fossil();
}

}  // namespace trevask
