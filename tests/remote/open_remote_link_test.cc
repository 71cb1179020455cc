// Opening the caller's line: the checks in their order, with their messages
// and exit code, and which entry of the port map each command line opens.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "steps/remote.h"
#include "support/fake_line.h"
#include "support/test_session.h"

namespace trevask::testing {
namespace {

constexpr const char* kNoInfo = "ERROR: No communication information defined...continuing";
constexpr const char* kCantOpenCom = "ERROR: Can't open COM port";

struct Case {
  const char* port;   // -P, null: not given
  const char* speed;  // -S, null: not given
  int16_t fossil;     // -X, 200: not given
  const char* message;
  int16_t code;
  uint8_t comm_mode;           // afterwards
  std::optional<int> com;      // the COM port opened
  long format_speed = 0;       // the line format's speed, on the UART path
  bool refuse = false;         // the line cannot be opened
  uint8_t asked = kLinkAsked;  // comm_mode before: kNoLink when COMM_IO is off
};

std::string log_messages(const TestSession& ts) {
  const std::string log = ts.log();
  std::string messages;
  for (std::size_t at = log.find("\r\n   "); at != std::string::npos;
       at = log.find("\r\n   ", at + 1)) {
    const std::size_t end = log.find("\r\n", at + 5);
    messages += log.substr(at + 5, end - at - 5) + "|";
  }
  return messages;
}

// A port map with a device on every COM port, COMn on /dev/ttyS(n-1).
LineEntry port_map_entry(int com) {
  return LineEntry{LineEntry::Kind::device, "/dev/ttyS" + std::to_string(com - 1), -1};
}

TEST(OpenRemoteLinkTest, ChecksInOrderWithTheirMessagesAndCode) {
  const Environment environment({{"TREVASK_COM5", "/dev/ttyS4"},
                                 {"TREVASK_COM6", "/dev/ttyS5"},
                                 {"TREVASK_COM7", "/dev/ttyS6"},
                                 {"TREVASK_COM8", "/dev/ttyS7"}});
  const Case cases[] = {
      {"1", "38400", 200, "", 0, 2, 1, 38400},
      {"2", "38400", 200, "", 0, 2, 2, 38400},
      {"12", "38400", 200, "", 0, 2, 1, 38400},
      {"3E8,4", "38400", 200, "", 0, 2, 3, 38400},
      {"2E8,5", "38400", 200, "", 0, 2, 4, 38400},
      {"2e8,05", "38400", 200, "", 0, 2, 4, 38400},
      {"3E8,9", "38400", 200, "ERROR: Invalid IRQ number '9'", 125, 1, {}},
      {"3E8", "38400", 200, "ERROR: Invalid IRQ number '0'", 125, 1, {}},
      {"3", "38400", 200, "ERROR: Invalid IRQ number '0'", 125, 1, {}},
      {"3E8,9", "299", 200, "ERROR: Invalid IRQ number '9'", 125, 1, {}},
      {"1", "300", 200, "", 0, 2, 1, 300},
      {"1", "900", 200, "", 0, 2, 1, 900},
      {"1", "2400", 200, "", 0, 2, 1, 2400},
      {"1", "14400", 200, "", 0, 2, 1, 14400},
      {"1", "115200", 200, "", 0, 2, 1, 115200},
      {"1", "299", 200, "ERROR: Invalid DTE speed '299'", 125, 1, {}},
      {"1", "1000", 200, "ERROR: Invalid DTE speed '1000'", 125, 1, {}},
      {"1", "115500", 200, "ERROR: Invalid DTE speed '115500'", 125, 1, {}},
      {"1", "230400", 200, "ERROR: Invalid DTE speed '230400'", 125, 1, {}},
      {"1", "", 200, "ERROR: Invalid DTE speed '0'", 125, 1, {}},
      // The speed check passes; the kit refuses the line format text.
      {"1", " 38400", 200, kCantOpenCom, 125, 1, {}},
      {"1", "0038400", 200, kCantOpenCom, 125, 1, {}},
      {"1", "+38400", 200, kCantOpenCom, 125, 1, {}},
      {"1", "38400bps", 200, kCantOpenCom, 125, 1, {}},
      // A base address that is no PC's COM port has no line.
      {"2F0,4", "38400", 200, kCantOpenCom, 125, 1, {}},
      {"1", "38400", 200, kCantOpenCom, 125, 1, 1, 38400, true},
      // The UART wins over the FOSSIL; without a speed the FOSSIL is used.
      {"2", "19200", 1, "", 0, 2, 2, 19200},
      {"1", nullptr, 1, "", 0, 3, 2},
      {nullptr, nullptr, 0, "", 0, 3, 1},
      {nullptr, nullptr, 7, "", 0, 3, 8},
      {nullptr, nullptr, 3, "ERROR: Can't open FOSSIL port", 125, 1, 4, 0, true},
      {"1", nullptr, 200, kNoInfo, 0, 0, {}},
      {nullptr, "38400", 200, kNoInfo, 0, 0, {}},
      // Without COMM_IO the port options are not even checked.
      {"1", "299", 2, "", 0, 0, {}, 0, false, kNoLink},
      {"3E8,9", "299", 2, "", 0, 0, {}, 0, false, kNoLink},
      {"9", "299", 2, "", 0, 0, {}, 0, false, kNoLink},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "-P" << (c.port ? c.port : "(none)") << " -S"
                                      << (c.speed ? c.speed : "(none)") << " -X" << c.fossil);
    TestSession ts{in_memory};
    ts.config().log_file = "C:\\TREVASK.LOG";
    ts.config().comm_io = c.asked == kLinkAsked;
    FakeLineState state{ts.clock()};
    FakeLineOpener opener{state};
    opener.refuse = c.refuse;
    ts.set_lines(&opener);
    ts.set_environment(environment);
    CommandLine& cl = ts.command_line();
    if (c.port) cl.port_spec = c.port;
    if (c.speed) cl.dte_speed = c.speed;
    cl.fossil_port = c.fossil;

    EXPECT_EQ(ts.caller().open_remote_link(), c.code);
    EXPECT_EQ(log_messages(ts), *c.message ? std::string(c.message) + "|" : "");
    EXPECT_EQ(ts.caller().comm_mode(), c.comm_mode);
    EXPECT_EQ(opener.opened_entry, c.com ? std::optional(port_map_entry(*c.com)) : std::nullopt);
    EXPECT_EQ(opener.opened_format ? opener.opened_format->speed : 0, c.format_speed);
    EXPECT_EQ(ts.caller().line_open(), c.comm_mode >= 2);
  }
}

// The configuration only asks for the link; the caller's talk keeps its state.
TEST(OpenRemoteLinkTest, ComIoInTheConfigurationAsksForTheLink) {
  for (bool comm_io : {false, true}) {
    TestSession ts{in_memory};
    ts.config().comm_io = comm_io;
    EXPECT_EQ(ts.caller().comm_mode(), comm_io ? kLinkAsked : kNoLink) << comm_io;
  }
}

}  // namespace
}  // namespace trevask::testing
