// Child programs on the host: exit codes, the PATH search, the command
// processor, and the capture of a child's terminal into a console sink.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/environment_posix.h"
#include "ports/process.h"
#include "support/temp_dir.h"

namespace trevask {
namespace {

using testing::TempDir;
using testing::write_file;

// Keeps everything the child wrote, and where in it each redraw fell.
class RecordingSink : public ConsoleSink {
 public:
  void child_output(std::string_view bytes) override {
    output.append(bytes);
    if (on_output) on_output(output);
  }
  void idle() override { redraws_at.push_back(output.size()); }
  int columns() const override { return cols; }
  int rows() const override { return lines; }

  std::string output;
  std::vector<size_t> redraws_at;
  std::function<void(const std::string&)> on_output;
  int cols = 80;
  int lines = 25;
};

// Sets (or, with nullopt, removes) an environment variable for one test.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value) {
      setenv(name_.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

void write_script(const std::string& path, const std::string& body) {
  write_file(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
}

// As the program makes them: PATH and COMSPEC as the environment has them
// now (a test's ScopedEnv included).
HostProcesses host_processes(int keyboard_fd = -1) {
  return HostProcesses(keyboard_fd, {}, read_process_environment());
}

int run_sh(const std::string& script, ConsoleSink* console, int keyboard_fd = -1) {
  return host_processes(keyboard_fd).spawn("sh", {"-c", script}, console);
}

TEST(HostProcessesTest, ExitCodeComesBackWithAndWithoutConsole) {
  struct Case {
    const char* script;
    int code;
  };
  const Case cases[] = {
      {"exit 0", 0},
      {"exit 1", 1},
      {"exit 5", 5},
      {"exit 255", 255},
      {"kill -TERM $$", 128 + 15},
      {"printf bye; kill -KILL $$", 128 + 9},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    EXPECT_EQ(run_sh(c.script, &sink), c.code) << c.script << " with console";
    EXPECT_EQ(run_sh(c.script, nullptr), c.code) << c.script << " without console";
  }
}

TEST(HostProcessesTest, ProgramThatCannotStartGivesMinusOne) {
  TempDir dir;
  write_file(dir / "plain.txt", "echo not executable\n");
  chmod((dir / "plain.txt").c_str(), 0644);
  const std::string programs[] = {
      "trevask-no-such-program", dir / "missing", dir / "plain.txt", dir.path(), "",
  };
  for (const std::string& program : programs) {
    RecordingSink sink;
    EXPECT_EQ(host_processes().spawn(program, {"x"}, &sink), -1) << program;
    EXPECT_EQ(sink.output, "") << program;
    EXPECT_EQ(host_processes().spawn(program, {"x"}, nullptr), -1) << program;
  }
}

TEST(HostProcessesTest, ArgumentsReachTheChildUnchanged) {
  RecordingSink sink;
  const std::vector<std::string> args = {"%s|",   "a b", "$HOME",           "*",
                                         "\"q\"", "",    "C:\\WORK2\\X.ZIP"};
  EXPECT_EQ(host_processes().spawn("printf", args, &sink), 0);
  EXPECT_EQ(sink.output, "a b|$HOME|*|\"q\"||C:\\WORK2\\X.ZIP|");
}

TEST(HostProcessesTest, SearchesPathAndSkipsWhatCannotRun) {
  TempDir dir;
  // The first match on PATH is not executable: the search goes on, as the
  // shell's does.
  write_file(dir / "first/trevask-probe", "exit 1\n");
  chmod((dir / "first/trevask-probe").c_str(), 0644);
  write_script(dir / "second/trevask-probe", "echo probe \"$@\"\nexit 7\n");
  ScopedEnv path("PATH", dir / "first:" + dir / "second:" + std::getenv("PATH"));

  RecordingSink sink;
  EXPECT_EQ(host_processes().spawn("trevask-probe", {"one", "two"}, &sink), 7);
  EXPECT_EQ(sink.output, "probe one two\r\n");
}

TEST(HostProcessesTest, CommandLineRunsThroughShellWithoutComspec) {
  TempDir dir;
  write_file(dir / "comment.txt", "a comment\n");
  ScopedEnv comspec("COMSPEC", std::nullopt);

  RecordingSink sink;
  // A "<" redirection is why comment commands go through the processor; the
  // command's own exit code comes back.
  EXPECT_EQ(host_processes().run_command_line(
                "tr a-z A-Z < " + dir / "comment.txt" + "; echo err >&2; exit 3", &sink),
            3);
  EXPECT_EQ(sink.output, "A COMMENT\r\nerr\r\n");
}

// A line that is one program and "< file" starts that program itself, as
// the shell would have (its parent is us, not a shell); everything else, and
// whatever the shell would have refused, still goes through the shell.
TEST(HostProcessesTest, APlainCommandWithOnlyAnInputStartsWithoutTheShell) {
  TempDir dir;
  write_file(dir / "comment.txt", "a comment\n");
  write_script(dir / "bin/trevask-probe",
               "[ \"$PPID\" = \"$TREVASK_TEST_PID\" ] && echo direct || echo shell\n"
               "printf '[%s]' \"$@\"; echo; cat; exit 5\n");
  ScopedEnv path("PATH", dir / "bin:" + std::getenv("PATH"));
  ScopedEnv pid("TREVASK_TEST_PID", std::to_string(getpid()));
  ScopedEnv comspec("COMSPEC", std::nullopt);
  const std::string comment = "'" + dir / "comment.txt" + "'";
  struct Case {
    std::string line;
    int exit_code;
    std::string output;
  } cases[] = {
      {"trevask-probe -z 'a b'\\''c' < " + comment, 5, "direct\r\n[-z][a b'c]\r\na comment\r\n"},
      {"trevask-probe < " + comment + " 2>&1", 5, "shell\r\n[]\r\na comment\r\n"},
      {"trevask-probe < " + comment + " > /dev/null", 5, ""},
      {"trevask-probe < '" + dir / "missing.txt" + "'", 2, "cannot open"},
      {"trevask-missing < " + comment, 127, "not found"},
  };
  for (const auto& test : cases) {
    RecordingSink sink;
    EXPECT_EQ(host_processes().run_command_line(test.line, &sink), test.exit_code) << test.line;
    EXPECT_NE(sink.output.find(test.output), std::string::npos) << test.line << "\n" << sink.output;
  }
  // Without a console it reads the file all the same.
  EXPECT_EQ(host_processes().run_command_line("trevask-probe < " + comment, nullptr), 5);
}

TEST(HostProcessesTest, CommandLineHonoursComspec) {
  TempDir dir;
  write_script(dir / "processor", "printf '%s\\n' \"$@\" > \"$0.args\"\necho ran\nexit 9\n");
  RecordingSink sink;
  {
    ScopedEnv comspec("COMSPEC", dir / "processor");
    EXPECT_EQ(host_processes().run_command_line("arc -z X.ZIP < C.TXT", &sink), 9);
  }
  EXPECT_EQ(testing::read_file(dir / "processor.args"), "-c\narc -z X.ZIP < C.TXT\n");
  EXPECT_EQ(sink.output, "ran\r\n");

  {
    ScopedEnv comspec("COMSPEC", dir / "missing");
    EXPECT_EQ(host_processes().run_command_line("exit 0", &sink), -1);
    EXPECT_EQ(host_processes().run_command_line("exit 0", nullptr), -1);
  }
  {
    // Set but empty names no program: the host's shell stands in.
    ScopedEnv comspec("COMSPEC", "");
    EXPECT_EQ(host_processes().run_command_line("exit 4", nullptr), 4);
  }
}

TEST(HostProcessesTest, CapturesStdoutStderrAndTtyInOrder) {
  RecordingSink sink;
  EXPECT_EQ(run_sh("printf 'out\\n'; printf err >&2; printf tty > /dev/tty; printf last", &sink),
            0);
  // The terminal turns a line feed into CR LF, as for any program on a tty.
  EXPECT_EQ(sink.output, "out\r\nerrttylast");
  ASSERT_FALSE(sink.redraws_at.empty());
  EXPECT_EQ(sink.redraws_at.back(), sink.output.size()) << "the last output is drawn";
}

TEST(HostProcessesTest, OutputJustBeforeExitIsNeverLost) {
  for (int round = 0; round < 40; ++round) {
    RecordingSink sink;
    ASSERT_EQ(host_processes().spawn("printf", {"done %d", std::to_string(round)}, &sink), 0);
    ASSERT_EQ(sink.output, "done " + std::to_string(round));
  }
}

TEST(HostProcessesTest, LargeOutputArrivesCompleteAndIsDrawnInBatches) {
  constexpr int kLines = 800000;  // about 6 MB
  std::string expected;
  for (int i = 1; i <= kLines; ++i) expected += std::to_string(i) + "\r\n";

  RecordingSink sink;
  ASSERT_EQ(host_processes().spawn("seq", {"1", std::to_string(kLines)}, &sink), 0);
  EXPECT_EQ(sink.output.size(), expected.size());
  EXPECT_TRUE(sink.output == expected);
  // Redraws follow time, not bytes: far fewer than one per line.
  EXPECT_LT(sink.redraws_at.size(), static_cast<size_t>(kLines / 100));
}

TEST(HostProcessesTest, RedrawsWhenTheChildPauses) {
  RecordingSink sink;
  EXPECT_EQ(run_sh("printf a; sleep 0.1; printf b", &sink), 0);
  EXPECT_EQ(sink.output, "ab");
  EXPECT_EQ(sink.redraws_at.front(), 1u) << "drawn while the child waits";
  EXPECT_EQ(sink.redraws_at.back(), 2u);
}

TEST(HostProcessesTest, ChildSeesEndOfInputWithoutKeyboard) {
  RecordingSink sink;
  EXPECT_EQ(run_sh("if read x; then echo got; else echo eof; fi", &sink), 0);
  EXPECT_EQ(sink.output, "eof\r\n");
  EXPECT_EQ(run_sh("if read x; then exit 1; fi; exit 0", nullptr), 0);
}

TEST(HostProcessesTest, WithoutConsoleTheChildHasNoTerminal) {
  // Nothing it writes can reach our own terminal.
  EXPECT_EQ(run_sh("if printf x 2>/dev/null >/dev/tty; then exit 1; fi; exit 0", nullptr), 0);
}

TEST(HostProcessesTest, ChildSeesTheWindowSize) {
  RecordingSink sink;
  sink.cols = 76;
  sink.lines = 10;
  EXPECT_EQ(run_sh("stty size < /dev/tty", &sink), 0);
  EXPECT_EQ(sink.output, "10 76\r\n");
}

TEST(HostProcessesTest, ChildInheritsOnlyItsStandardHandles) {
  int leaky[2];
  ASSERT_EQ(pipe(leaky), 0);  // deliberately without close-on-exec
  const std::string script = "for fd in " + std::to_string(leaky[0]) + " " +
                             std::to_string(leaky[1]) +
                             "; do [ -e /proc/$$/fd/$fd ] && exit 1; done; exit 0";
  RecordingSink sink;
  EXPECT_EQ(run_sh(script, &sink), 0);
  EXPECT_EQ(run_sh(script, nullptr), 0);
  close(leaky[0]);
  close(leaky[1]);
}

TEST(HostProcessesTest, DescriptorsTheBbsHandedDownReachTheChild) {
  int handed[2];
  int ours[2];
  ASSERT_EQ(pipe(handed), 0);
  ASSERT_EQ(pipe(ours), 0);  // deliberately without close-on-exec, as the BBS's
  const std::string script = "[ -e /proc/$$/fd/" + std::to_string(handed[1]) +
                             " ] && [ ! -e /proc/$$/fd/" + std::to_string(ours[1]) +
                             " ] && printf sent >&" + std::to_string(handed[1]);
  HostProcesses processes(-1, {handed[1]});
  RecordingSink sink;
  EXPECT_EQ(processes.spawn("/bin/sh", {"-c", script}, &sink), 0) << sink.output;
  EXPECT_EQ(processes.spawn("/bin/sh", {"-c", script}, nullptr), 0);
  char got[16] = {};
  EXPECT_EQ(read(handed[0], got, sizeof got), 8);
  EXPECT_STREQ(got, "sentsent");
  for (int fd : {handed[0], handed[1], ours[0], ours[1]}) close(fd);
}

TEST(HostProcessesTest, DriverOnTheCallersLineHasOnlyItsErrorsCaptured) {
  int caller[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, caller), 0);
  HostProcesses processes;
  processes.set_driver_line(ChildLine{caller[0], caller[0]});
  ASSERT_EQ(write(caller[1], "ack", 3), 3);
  shutdown(caller[1], SHUT_WR);
  RecordingSink sink;
  const std::string script =
      "read -r answer; printf 'to caller %s' \"$answer\"; printf progress >&2";
  EXPECT_EQ(processes.spawn_driver("/bin/sh", {"-c", script}, &sink), 0);
  EXPECT_EQ(sink.output, "progress");
  char got[32] = {};
  EXPECT_EQ(read(caller[1], got, sizeof got), 13);
  EXPECT_STREQ(got, "to caller ack");
  // Archivers still run on the captured terminal.
  EXPECT_EQ(processes.spawn("/bin/sh", {"-c", "printf archiver"}, &sink), 0);
  EXPECT_EQ(sink.output, "progressarchiver");
  close(caller[0]);
  close(caller[1]);
}

TEST(HostProcessesTest, ReturnsWhenChildEndsThoughItLeftTheTerminalOpen) {
  RecordingSink sink;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run_sh("trap '' HUP; sleep 2 & printf done", &sink), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  EXPECT_EQ(sink.output, "done");
}

TEST(HostProcessesTest, WorksWhenOurOwnStandardHandlesAreClosed) {
  // A BBS may start us with no standard handles at all; then our own files
  // and pipes get the numbers 0 to 2.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(0);
    close(1);
    close(2);
    RecordingSink sink;
    const bool good = host_processes().spawn("trevask-no-such-program", {}, &sink) == -1 &&
                      host_processes().spawn("trevask-no-such-program", {}, nullptr) == -1 &&
                      run_sh("printf out; printf err >&2; exit 4", &sink) == 4 &&
                      sink.output == "outerr" && run_sh("exit 6", nullptr) == 6;
    _exit(good ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// A fake local keyboard: a pipe, or a terminal pair whose slave side stands
// for the local terminal.
struct FakeKeyboard {
  bool is_terminal;
  int keyboard_fd = -1;  // handed to HostProcesses
  int typing_fd = -1;    // where the test types

  explicit FakeKeyboard(bool terminal) : is_terminal(terminal) {
    if (terminal) {
      typing_fd = posix_openpt(O_RDWR | O_NOCTTY);
      grantpt(typing_fd);
      unlockpt(typing_fd);
      keyboard_fd = open(ptsname(typing_fd), O_RDWR | O_NOCTTY);
    } else {
      int ends[2];
      if (pipe(ends) == 0) {
        keyboard_fd = ends[0];
        typing_fd = ends[1];
      }
    }
  }
  ~FakeKeyboard() {
    close(keyboard_fd);
    close(typing_fd);
  }
};

TEST(HostProcessesTest, KeystrokesReachTheChild) {
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "terminal keyboard" : "pipe keyboard");
    FakeKeyboard keyboard(terminal);
    ASSERT_GE(keyboard.keyboard_fd, 0);
    termios before{};
    if (terminal) {
      ASSERT_EQ(tcgetattr(keyboard.keyboard_fd, &before), 0);
    }

    RecordingSink sink;
    bool typed = false;
    sink.on_output = [&](const std::string& so_far) {
      if (!typed && so_far.find("ready") != std::string::npos) {
        // Enter on a terminal keyboard is CR; the child's terminal makes it
        // the end of the line.
        const std::string keys = terminal ? "yes\r" : "yes\n";
        ASSERT_EQ(write(keyboard.typing_fd, keys.data(), keys.size()),
                  static_cast<ssize_t>(keys.size()));
        typed = true;
      }
    };
    EXPECT_EQ(
        run_sh("printf ready; read answer; echo \"got:$answer\"", &sink, keyboard.keyboard_fd), 0);
    // The child's terminal echoes the line, as a terminal does.
    EXPECT_EQ(sink.output, "readyyes\r\ngot:yes\r\n");

    if (terminal) {
      // The keys were not echoed by the local terminal, and its modes are
      // back as they were.
      fcntl(keyboard.typing_fd, F_SETFL, O_NONBLOCK);
      char echoed[64];
      EXPECT_LT(read(keyboard.typing_fd, echoed, sizeof echoed), 0);
      termios after{};
      ASSERT_EQ(tcgetattr(keyboard.keyboard_fd, &after), 0);
      EXPECT_EQ(after.c_lflag, before.c_lflag);
      EXPECT_EQ(after.c_iflag, before.c_iflag);
    }
  }
}

}  // namespace
}  // namespace trevask
