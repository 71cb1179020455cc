// The caller's line through the built program, over the three kinds a BBS
// on Linux hands down: a serial device (a socat pseudo-terminal pair), a
// socket handed down as a descriptor, and standard input/output. The test
// is the caller: it reads the other end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/caller_line.h"
#include "support/replace_all.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace trevask {
namespace {

using testing::CallerLine;
using testing::LineKind;
using testing::RzCaller;
using testing::TempDir;

const std::string kExamples = TREVASK_SOURCE_DIR "/examples";
const char kProc[] = "Preparing your files";
const char kDl[] = "Start your download now";
// The number the BBS's socket has in the program, as a BBS passes it in -P.
constexpr int kSocketFd = 7;

// Writes a mark to the caller's line, however it is named to it, and its
// progress to standard error.
constexpr const char* kMarkLine = R"sh(#!/bin/bash
line=$1
case $line in ''|*[!0-9]*) ;; *) eval "line=\${TREVASK_COM$line}" ;; esac
printf 'driver progress' >&2
case $line in
  stdio) printf '<DRIVER>' ;;
  fd:*) printf '<DRIVER>' >&"${line#fd:}" ;;
  *) printf '<DRIVER>' > "$line" ;;
esac
)sh";

// What the caller is sent for the two files A.TXT and B.TXT.
std::string expected_prompts() {
  return std::string("\n\r") + kProc + "\n\r   A.TXT." + "\n\r   B.TXT." + "\n\r" + kDl + "\n\r";
}

// The caller's end of the line, read as it comes until stopped.
class Caller {
 public:
  explicit Caller(int fd) : fd_(fd) {
    thread_ = std::thread([this] {
      char buffer[4096];
      while (!stop_) {
        pollfd p = {fd_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got <= 0) {
          if (got < 0 && errno == EINTR) continue;
          break;
        }
        received_.append(buffer, static_cast<size_t>(got));
      }
    });
  }
  ~Caller() { finish(); }
  // What arrived, once the line has been quiet a moment.
  std::string finish() {
    if (thread_.joinable()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      stop_ = true;
      thread_.join();
    }
    return received_;
  }

 private:
  int fd_;
  std::atomic<bool> stop_{false};
  std::string received_;
  std::thread thread_;
};

struct NodeRun {
  int exit_code = -1;
  std::string output;  // what the program wrote to standard error (and out, when not the line)
  std::chrono::milliseconds took{0};
};

enum class Kind { device, socket, stdio, stdio_terminal };
const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::device:
      return "Device";
    case Kind::socket:
      return "Socket";
    case Kind::stdio:
      return "Stdio";
    case Kind::stdio_terminal:
      return "StdioTerminal";
  }
  return "";
}

// The caller's line of one kind: a device the program opens by name, a
// socket handed down or on standard input/output, or a pseudo-terminal on
// standard input/output, set raw as a BBS sets it for a telnet or SSH caller.
struct Line : CallerLine {
  Line(Kind kind_in, const std::string& dir)
      : CallerLine(kind_in == Kind::device           ? LineKind::device
                   : kind_in == Kind::stdio_terminal ? LineKind::terminal
                                                     : LineKind::socket,
                   dir, true),
        kind(kind_in) {}
  bool on_stdio() const { return kind == Kind::stdio || kind == Kind::stdio_terminal; }
  const Kind kind;  // the finer kind, in place of CallerLine's
};

// One node's BBS: the files A.TXT and B.TXT on drive C, a configuration
// with COMM_IO and the two prompts, and protocol Z running `driver`.
class Node {
 public:
  Node() {
    testing::make_dirs(dir / "c/files");
    testing::make_dirs(dir / "bin");
    testing::make_dirs(dir / "received");
    testing::write_file(dir / "c/files/A.TXT", "Alpha file.\r\n" + std::string(5000, 'a'));
    testing::write_file(dir / "c/files/B.TXT", std::string(70000, 'b') + "\x18*\x11\x13 end");
    testing::write_file(dir / "c/DL.LST", dir / "c/files/A.TXT\n" + dir / "c/files/B.TXT\n");
    testing::write_file(dir / "bin/mark-line", kMarkLine);
    std::filesystem::permissions(dir / "bin/mark-line", std::filesystem::perms::owner_all);
  }

  void configure(const std::string& comm_io, const std::string& prot_send) {
    testing::write_file(dir / "c/TREVASK.CFG",
                        "WORK_DIR C:\\TEMP\\\n"
                        "LOG_FILE C:\\TREVASK.LOG\n"
                        "PROC_DRIVE C\n"
                        "COMM_IO " +
                            comm_io +
                            "\n"
                            "PROC_PROMPT " +
                            kProc +
                            "\n"
                            "DL_PROMPT " +
                            kDl +
                            "\n"
                            "PROTOCOL Z\n"
                            "PROT_SEND " +
                            prot_send + "\n");
  }

  // Runs Trevask with `args` after the usual ones. The program's end of
  // `line`, unless a device, becomes its standard input and output or is
  // handed down as descriptor kSocketFd. The program has no controlling
  // terminal and nothing of the test's but the line; its standard error
  // comes back.
  NodeRun run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
              const Line& line, bool fast_clock = true) {
    testing::ProgramRun program;
    program.argv = {TREVASK_BINARY, "-CC:\\TREVASK.CFG", "-F@C:\\DL.LST", "-TZ", "-N1"};
    program.argv.insert(program.argv.end(), args.begin(), args.end());
    program.env = {{"TREVASK_DRIVE_C", dir / "c"},
                   {"PATH", dir / "bin:" + kExamples + ":" + std::getenv("PATH")}};
    for (const auto& [k, v] : env) program.env[k] = v;
    program.cwd = dir / "c";
    program.fast_clock = fast_clock;
    program.controlling_terminal = false;
    program.capture_stderr = true;
    if (line.program_fd >= 0 && line.on_stdio()) program.stdio_fd = line.program_fd;
    if (line.program_fd >= 0 && !line.on_stdio()) {
      program.handed_down.push_back({line.program_fd, kSocketFd});
    }

    const auto start = std::chrono::steady_clock::now();
    const testing::ProgramResult result = testing::run_program(program);
    return {result.exit_code, result.output,
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  start)};
  }

  std::string log() const {
    const std::string path = dir / "c/TREVASK.LOG";
    return testing::file_exists(path) ? testing::read_file(path) : "";
  }

  TempDir dir;
};

// How each kind of line is named to the program, on the UART path (-P and
// -S) and the FOSSIL path (-X0), and how the driver is told of it.
struct Wiring {
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  std::string driver_line;  // the line argument of the driver
};

Wiring wiring(const Line& line, bool fossil) {
  Wiring w;
  switch (line.kind) {
    case Kind::device:
      w.args = fossil ? std::vector<std::string>{"-P1", "-X0"}
                      : std::vector<std::string>{"-P1", "-S38400", "-E14400"};
      w.env = {{"TREVASK_COM1", line.device}};
      w.driver_line = "@PORT@";
      break;
    case Kind::socket:
      // Either the map names the descriptor, or -P gives its number.
      w.args = fossil ? std::vector<std::string>{"-P" + std::to_string(kSocketFd), "-X0"}
                      : std::vector<std::string>{"-P2E8,5", "-S19200"};
      w.env = {{fossil ? "TREVASK_COM1" : "TREVASK_COM4",
                fossil ? "fd:P" : "fd:" + std::to_string(kSocketFd)}};
      w.driver_line = fossil ? "fd:@PORT@" : "fd:" + std::to_string(kSocketFd);
      break;
    case Kind::stdio:
    case Kind::stdio_terminal:
      w.args =
          fossil ? std::vector<std::string>{"-X1"} : std::vector<std::string>{"-P2", "-S115200"};
      w.env = {{"TREVASK_COM2", "stdio"}};
      w.driver_line = "stdio";
      break;
  }
  return w;
}

class LineE2e : public ::testing::TestWithParam<std::tuple<Kind, bool>> {};

TEST_P(LineE2e, CallerReceivesThePromptsAndThenOnlyTheDriver) {
  const auto [kind, fossil] = GetParam();
  Node node;
  Line line(kind, node.dir.path());
  ASSERT_TRUE(line.ready());
  const Wiring w = wiring(line, fossil);
  node.configure("Y", "mark-line " + w.driver_line);
  termios device_before{};
  int device_fd = -1;
  if (kind == Kind::device) {
    device_fd = open(line.device.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_EQ(tcgetattr(device_fd, &device_before), 0);
  }
  const int flags_before = line.program_fd >= 0 ? fcntl(line.program_fd, F_GETFL) : 0;

  Caller caller(line.caller_fd);
  const NodeRun run = node.run(w.args, w.env, line);
  const std::string received = caller.finish();

  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(received, expected_prompts() + "<DRIVER>");
  EXPECT_EQ(node.log(), "");
  // The driver's standard error went to its window, not to the caller; with
  // no screen to draw on, nothing else of ours reached standard error.
  EXPECT_EQ(run.output, "");
  if (kind == Kind::device) {
    termios after{};
    ASSERT_EQ(tcgetattr(device_fd, &after), 0);
    EXPECT_EQ(std::memcmp(&device_before, &after, sizeof after), 0) << "settings put back";
    close(device_fd);
  } else {
    EXPECT_EQ(fcntl(line.program_fd, F_GETFL), flags_before) << "handed-down line unchanged";
    EXPECT_GE(fcntl(line.program_fd, F_GETFD), 0);
  }
}

TEST_P(LineE2e, ZmodemDownloadReachesRzByteForByte) {
  const auto [kind, fossil] = GetParam();
  // One transfer a kind of line; over the socket the driver is given the
  // descriptor's number through @PORT@.
  if (fossil != (kind == Kind::socket)) GTEST_SKIP() << "one transfer a kind of line is enough";
  Node node;
  Line line(kind, node.dir.path());
  ASSERT_TRUE(line.ready());
  const Wiring w = wiring(line, fossil);
  node.configure("Y", "trevask-sz @FILE@ " + w.driver_line);
  const std::string received_dir = node.dir / "received";
  RzCaller rz(line, received_dir);

  // sz keeps its own time-outs, which a sped-up clock confuses.
  const NodeRun run = node.run(w.args, w.env, line, false);
  EXPECT_EQ(run.exit_code, 0) << run.output << node.log();
  rz.finish();
  for (const char* name : {"A.TXT", "B.TXT"}) {
    const std::string got = received_dir + "/" + name;
    ASSERT_TRUE(testing::file_exists(got)) << name << "\n" << run.output;
    EXPECT_EQ(testing::read_file(got), testing::read_file(node.dir / "c/files/" + name)) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(ThreeKinds, LineE2e,
                         ::testing::Combine(::testing::Values(Kind::device, Kind::socket,
                                                              Kind::stdio, Kind::stdio_terminal),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(kind_name(std::get<0>(info.param))) +
                                  (std::get<1>(info.param) ? "Fossil" : "Uart");
                         });

TEST(LineE2eCaller, GoneCallerIsSentNothingAndDoesNotSlowTheRun) {
  Node node;
  Line line(Kind::socket, node.dir.path());
  const Wiring w = wiring(line, false);
  node.configure("Y", "true");
  line.close_caller_end();
  // The real clock: a single wait for room would show.
  const NodeRun run = node.run(w.args, w.env, line, false);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_LT(run.took, std::chrono::milliseconds(1500));
  EXPECT_EQ(node.log(), "");
}

TEST(LineE2eCaller, CallerWhoStopsReadingDoesNotStopTheRun) {
  Node node;
  Line line(Kind::socket, node.dir.path());
  const Wiring w = wiring(line, false);
  node.configure("Y", "mark-line " + w.driver_line);
  // Nobody reads the caller's end until the run is over.
  const NodeRun run = node.run(w.args, w.env, line);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  Caller caller(line.caller_fd);
  const std::string received = caller.finish();
  // What went out before the line was full, then nothing until the driver.
  EXPECT_LT(received.size(), expected_prompts().size() + 8);
  EXPECT_EQ(received.substr(0, 2), "\n\r");
  EXPECT_EQ(received.substr(received.size() - 8), "<DRIVER>");
}

TEST(LineE2eCaller, LocalScreenGoesToTheConsoleNamedAndNeverToTheCaller) {
  Node node;
  Line line(Kind::stdio_terminal, node.dir.path());
  const Wiring w = wiring(line, false);
  node.configure("Y", "mark-line " + w.driver_line);
  const int console_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(console_master, 0);
  ASSERT_EQ(grantpt(console_master), 0);
  ASSERT_EQ(unlockpt(console_master), 0);
  std::map<std::string, std::string> env = w.env;
  env["TREVASK_CONSOLE"] = ptsname(console_master);
  Caller caller(line.caller_fd);
  Caller console(console_master);
  const NodeRun run = node.run(w.args, env, line);
  EXPECT_EQ(caller.finish(), expected_prompts() + "<DRIVER>");
  // The screen is drawn by changes, so only whole words stand together.
  const std::string screen = console.finish();
  EXPECT_NE(screen.find("Trevask"), std::string::npos) << "the title window";
  EXPECT_NE(screen.find("Preparing"), std::string::npos) << "the online user window";
  EXPECT_NE(screen.find("progress"), std::string::npos) << "the driver's errors";
  EXPECT_EQ(run.exit_code, 0) << run.output;
  close(console_master);
}

TEST(LineE2eCaller, CallerOnStdioWithoutComIoGetsNoWindowsButTheDriver) {
  Node node;
  Line line(Kind::stdio, node.dir.path());
  const Wiring w = wiring(line, false);
  node.configure("N", "mark-line " + w.driver_line);
  Caller caller(line.caller_fd);
  const NodeRun run = node.run(w.args, w.env, line);
  EXPECT_EQ(caller.finish(), "<DRIVER>");
  EXPECT_EQ(run.exit_code, 0) << run.output;
}

TEST(LineE2eCaller, EarlyErrorsAndHeadlessReportsGoToStandardErrorNotTheCaller) {
  struct Case {
    const char* label;
    std::vector<std::string> more_args;
    bool configured;
    int exit_code;
    const char* message;
  };
  const Case cases[] = {
      {"bad port", {"-P3E8,9", "-S38400"}, true, 125, "ERROR: Invalid IRQ number '9'\n"},
      {"no configuration",
       {},
       false,
       102,
       "ERROR: Can't open configuration file\n   @ROOT@/c/TREVASK.CFG: No such file or "
       "directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Node node;
    Line line(Kind::stdio, node.dir.path());
    Wiring w = wiring(line, true);
    node.configure("Y", "mark-line " + w.driver_line);
    if (!c.configured) std::filesystem::remove(node.dir / "c/TREVASK.CFG");
    w.args.insert(w.args.end(), c.more_args.begin(), c.more_args.end());
    w.env["TREVASK_COM3"] = "stdio";
    Caller caller(line.caller_fd);
    const NodeRun run = node.run(w.args, w.env, line);
    EXPECT_EQ(run.exit_code, c.exit_code);
    std::string message = c.message;
    testing::replace_all(message, "@ROOT@", node.dir.path());
    EXPECT_EQ(run.output, message);
    EXPECT_EQ(caller.finish(), "");
  }
}

}  // namespace
}  // namespace trevask
