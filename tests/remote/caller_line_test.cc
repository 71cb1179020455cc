// The caller's line as one decision: a table of command lines and port maps
// with what each decides, no host involved.
#include "core/caller_line.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "core/command_line.h"

namespace trevask {
namespace {

constexpr const char* kCantOpenCom = "ERROR: Can't open COM port";
constexpr const char* kCantOpenFossil = "ERROR: Can't open FOSSIL port";

using Kind = LineEntry::Kind;
using Mode = CallerLine::Mode;

LineEntry device(const char* path) {
  return LineEntry{Kind::device, path, -1};
}

TEST(ResolveCallerLineTest, DecidesModePortEntryDriverAndFailure) {
  struct Case {
    const char* port;   // -P, null: not given
    const char* speed;  // -S, null: not given
    int16_t fossil;     // -X, 200: not given
    std::map<std::string, std::string> env;
    Mode mode;
    std::optional<int> com;
    std::optional<LineEntry> entry;
    long format_speed;  // 0: no format
    bool driver_line;
    const char* failure;  // "" when the line can be had
    int16_t exit_code;
  };
  const Case cases[] = {
      {"1", "38400", 200, {}, Mode::uart, 1, device("/dev/ttyS0"), 38400, false, "", 0},
      {"2E8,5",
       "2400",
       200,
       {{"TREVASK_COM4", "stdio"}},
       Mode::uart,
       4,
       LineEntry{Kind::stdio, "", -1},
       2400,
       true,
       "",
       0},
      // The UART wins over the FOSSIL; a base address of no COM port has no line.
      {"2F0,3", "2400", 5, {}, Mode::uart, {}, {}, 2400, false, kCantOpenCom, 125},
      // The checks in their order; the port is still named, for the screen.
      {"3E8,9",
       "299",
       200,
       {},
       Mode::uart,
       3,
       device("/dev/ttyS2"),
       299,
       false,
       "ERROR: Invalid IRQ number '9'",
       125},
      {"1",
       "299",
       200,
       {},
       Mode::uart,
       1,
       device("/dev/ttyS0"),
       299,
       false,
       "ERROR: Invalid DTE speed '299'",
       125},
      {"1", " 38400", 200, {}, Mode::uart, 1, device("/dev/ttyS0"), 0, false, kCantOpenCom, 125},
      {"1",
       "38400",
       200,
       {{"TREVASK_COM1", ""}},
       Mode::uart,
       1,
       {},
       38400,
       false,
       kCantOpenCom,
       125},
      // Without -S the FOSSIL is used; -P still names a handed-down descriptor.
      {"7", nullptr, 0, {}, Mode::fossil, 1, device("/dev/ttyS0"), 0, false, "", 0},
      {"12",
       nullptr,
       7,
       {{"TREVASK_COM8", "fd:P"}},
       Mode::fossil,
       8,
       LineEntry{Kind::descriptor, "", 12},
       0,
       false,
       "",
       0},
      {nullptr, nullptr, 7, {}, Mode::fossil, 8, {}, 0, false, kCantOpenFossil, 125},
      {nullptr,
       nullptr,
       200,
       {{"TREVASK_COM1", "stdio"}},
       Mode::none,
       {},
       {},
       0,
       false,
       "ERROR: No communication information defined...continuing",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "-P" << (c.port ? c.port : "(none)") << " -S"
                                      << (c.speed ? c.speed : "(none)") << " -X" << c.fossil);
    CommandLine cl;
    if (c.port) cl.port_spec = c.port;
    if (c.speed) cl.dte_speed = c.speed;
    cl.fossil_port = c.fossil;
    const CallerLine line = resolve_caller_line(cl, Environment(c.env));
    EXPECT_EQ(line.mode, c.mode);
    EXPECT_EQ(line.com, c.com);
    EXPECT_EQ(line.entry, c.entry);
    EXPECT_EQ(line.format ? line.format->speed : 0, c.format_speed);
    EXPECT_EQ(line.driver_line.has_value(), c.driver_line);
    if (line.driver_line) {
      EXPECT_EQ(line.driver_line->in_fd, 0);
      EXPECT_EQ(line.driver_line->out_fd, 1);
    }
    EXPECT_EQ(line.failure ? line.failure->message : "", c.failure);
    EXPECT_EQ(line.failure ? line.failure->exit_code : 0, c.exit_code);
  }
}

TEST(ResolveCallerLineTest, NamesTheMapEntryWhateverComIoSays) {
  struct Row {
    const char* port;
    const char* speed;
    int16_t fossil;
    std::optional<int> com;
  };
  const Row rows[] = {{"1", "38400", 200, 1},   {"2E8,5", "2400", 200, 4},
                      {"2F0,3", "2400", 5, {}}, {"7", nullptr, 0, 1},
                      {nullptr, nullptr, 7, 8}, {nullptr, nullptr, 200, {}}};
  for (const Row& r : rows) {
    CommandLine cl;
    if (r.port) cl.port_spec = r.port;
    if (r.speed) cl.dte_speed = r.speed;
    cl.fossil_port = r.fossil;
    EXPECT_EQ(resolve_caller_line(cl, Environment()).com, r.com)
        << (r.port ? r.port : "-") << " " << r.fossil;
  }
}

}  // namespace
}  // namespace trevask
