// The program's screen on a real terminal: run inside tmux, read back with
// capture-pane, colours included.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>

#include "screen/vt_screen.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace trevask {
namespace {

using testing::TempDir;
using testing::VtCell;
using testing::VtScreen;

constexpr int kTallTerminal = 30;  // room below the 25 rows for the shell

// A tmux server of the test's own, on its own socket.
class Tmux {
 public:
  // A fresh socket each time: a server that is still shutting down must not
  // take the next test's session.
  explicit Tmux(int rows)
      : rows_(rows),
        socket_("trevask-screen-" + std::to_string(getpid()) + "-" + std::to_string(++count_)) {}
  ~Tmux() { testing::shell("/", tmux("kill-server")); }

  void start(const std::string& command) {
    testing::shell("/", tmux("-f /dev/null new-session -d -x 80 -y " + std::to_string(rows_) + " " +
                             shell_quote(command)));
  }
  void send_keys(const std::string& keys) { testing::shell("/", tmux("send-keys " + keys)); }
  // The pane alone: the shell helper's standard error is left out.
  std::string capture() {
    return testing::shell("/", tmux("capture-pane -e -p -N") + " 2>/dev/null").output;
  }
  // The pane once `done` says so of it, or as it is after `limit`.
  template <typename Done>
  std::string capture_when(Done done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string pane = capture();
    while (!done(pane) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      pane = capture();
    }
    return pane;
  }

 private:
  std::string tmux(const std::string& args) const { return "tmux -L " + socket_ + " " + args; }
  static inline int count_ = 0;
  int rows_;
  std::string socket_;
};

VtScreen parse_capture(const std::string& capture, int rows) {
  VtScreen screen(rows, 80);
  std::istringstream lines(capture);
  std::string line;
  // Colours carry over from one line of the capture to the next.
  for (int row = 0; row < rows && std::getline(lines, line); ++row) {
    screen.apply("\x1b[" + std::to_string(row + 1) + ";1H" + line);
  }
  return screen;
}

// A shell script that runs Trevask in `dir` (drive C) with `args` under a
// clock sped up by `speed` ("x50"), notes its exit code in exit.txt, and
// leaves a prompt standing below.
std::string run_script(const TempDir& dir, const std::string& locale, const std::string& speed,
                       const std::string& args) {
  return "cd " + shell_quote(dir.path()) + "\nexport LC_ALL=" + locale +
         // faketime preloads itself ahead of a sanitizer build's runtime
         "\nexport ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\"" +
         "\nTREVASK_DRIVE_C=" + shell_quote(dir.path()) + " faketime -f '+0 " + speed + "' " +
         shell_quote(TREVASK_BINARY) + " " + args + "\necho $? > " + shell_quote(dir / "exit.txt") +
         "\nprintf PROMPT\nsleep 60\n";
}

// The pane once the run has ended and the shell's prompt stands.
std::string capture_after_the_run(Tmux& tmux, const TempDir& dir) {
  return tmux.capture_when(
      [&](const std::string& pane) {
        return testing::file_exists(dir / "exit.txt") && pane.find("PROMPT") != std::string::npos;
      },
      std::chrono::seconds(30));
}

std::string centred(const std::string& text, int width) {
  std::string line(width, ' ');
  line.replace((width - text.size()) / 2, text.size(), text);
  return line;
}

struct TmuxCase {
  friend void PrintTo(const TmuxCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  const char* config;
  const char* locale;
  int base;              // screen_base_row
  std::string top_left;  // the frame's corner as the terminal shows it
  std::string top_right;
  std::string horizontal;
  int rows = kTallTerminal;
  // Keys typed at the console during the error pause (the run then goes at
  // a slower pace, so that they come while the windows are up).
  bool type_keys = false;
};

class ScreenTmuxTest : public ::testing::TestWithParam<TmuxCase> {};

TEST_P(ScreenTmuxTest, ErrorRunLeavesTitleAndErrorWindowsInTheirColours) {
  const TmuxCase& c = GetParam();
  TempDir dir;
  testing::write_file(dir / "trevask.cfg", c.config);
  testing::write_file(dir / "run.sh", run_script(dir, c.locale, c.type_keys ? "x2" : "x50",
                                                 "-CC:\\\\TREVASK.CFG -TZ -N7"));
  Tmux tmux(c.rows);
  tmux.start("sh " + shell_quote(dir / "run.sh"));

  if (c.type_keys) {
    tmux.capture_when(
        [](const std::string& pane) { return pane.find("Pausing") != std::string::npos; },
        std::chrono::seconds(20));
    tmux.send_keys("hello Enter world Enter");
  }
  const std::string capture = capture_after_the_run(tmux, dir);
  ASSERT_TRUE(testing::file_exists(dir / "exit.txt")) << capture;
  EXPECT_EQ(testing::read_file(dir / "exit.txt"), "103\n");
  VtScreen screen = parse_capture(capture, c.rows);
  // Keys typed meanwhile were not echoed over the windows.
  EXPECT_EQ(capture.find("hello"), std::string::npos) << capture;
  EXPECT_EQ(capture.find("world"), std::string::npos) << capture;
  const VtCell blank{" ", 37, 40};
  int b = c.base;

  // The title window, released at once, still stands.
  EXPECT_EQ(screen.at(b, 0), (VtCell{c.top_left, 96, 44}));
  EXPECT_EQ(screen.at(b, 29), (VtCell{c.top_right, 96, 44}));
  EXPECT_EQ(screen.at(b, 1), (VtCell{c.horizontal, 96, 44}));
  EXPECT_EQ(screen.text(b + 1, 1, 28), centred("Trevask 1.32", 28));
  EXPECT_EQ(screen.at(b + 1, 9), (VtCell{"T", 93, 44}));
  EXPECT_EQ(screen.at(b + 1, 1).bg, 44);
  EXPECT_EQ(screen.at(b + 1, 30), blank);

  // The error window, white on red, with the message and the pause notice.
  EXPECT_EQ(screen.at(b + 10, 9), (VtCell{c.top_left, 97, 41}));
  EXPECT_EQ(screen.at(b + 13, 69).bg, 41);
  EXPECT_EQ(screen.text(b + 11, 10, 68),
            centred("ERROR: No download file (or batch list file) specified", 59));
  EXPECT_EQ(screen.text(b + 12, 10, 68), centred("Pausing for 5 seconds...", 59));
  EXPECT_EQ(screen.at(b + 11, 12), (VtCell{"E", 97, 41}));

  // The rest of the screen is blank in light grey on black.
  for (int row : {b + 5, b + 14, c.rows > 25 ? 24 : 23}) {
    EXPECT_EQ(screen.text(row, 0, 79), std::string(80, ' ')) << row;
    EXPECT_EQ(screen.at(row, 40), blank) << row;
  }
  if (b > 0) {
    EXPECT_EQ(screen.at(b - 1, 0), blank);
  }

  // The shell goes on below the windows: below the 25 rows, or on a blank
  // last row of a terminal that has no more, without moving the windows.
  EXPECT_EQ(screen.text(c.rows > 25 ? 25 : 24, 0, 5), "PROMPT") << capture;
}

// With LOCK_LINES T the online user window reaches the last row of a 25-row
// terminal: leaving must not scroll the windows up to make room.
TEST(ScreenTmuxExit, LockLinesTopKeepsTheWindowsWhereTheyStand) {
  TempDir dir;
  testing::write_file(dir / "trevask.cfg", "LOCK_LINES T\n");
  testing::write_file(dir / "A.TXT", "a file");
  testing::write_file(dir / "run.sh", run_script(dir, "C.UTF-8", "x50",
                                                 "-CC:\\\\TREVASK.CFG -FC:\\\\A.TXT -TZ -N7"));
  Tmux tmux(25);
  tmux.start("sh " + shell_quote(dir / "run.sh"));
  const std::string capture = capture_after_the_run(tmux, dir);
  ASSERT_TRUE(testing::file_exists(dir / "exit.txt")) << capture;
  EXPECT_EQ(testing::read_file(dir / "exit.txt"), "200\n");  // no protocol Z
  VtScreen screen = parse_capture(capture, 25);
  // The title window from row 2, the processing window's title on row 6,
  // and the online user window's sides down to row 23.
  EXPECT_EQ(screen.at(2, 0).glyph, "┌") << capture;
  EXPECT_EQ(screen.text(3, 1, 28), centred("Trevask 1.32", 28)) << capture;
  EXPECT_EQ(screen.text(6, 1, 28), " Processing File:  COMPLETE ") << capture;
  EXPECT_EQ(screen.at(23, 0).glyph, "│") << capture;
  EXPECT_EQ(screen.at(23, 79).glyph, "│") << capture;
  // The shell's prompt takes the last row, cleared for it.
  EXPECT_EQ(screen.text(24, 0, 79), "PROMPT" + std::string(74, ' ')) << capture;
}

// A host file name in UTF-8 shows as the host shows it on a UTF-8 console,
// and as its code page 437 bytes (in their ASCII stand-ins) on any other.
TEST(ScreenTmuxNames, Utf8NameShowsAsUtf8OnlyOnAUtf8Console) {
  struct Case {
    const char* locale;
    std::string name;  // as the error window shows it
  } cases[] = {{"C.UTF-8", "CAFé.ZIP"}, {"C", "CAF+?.ZIP"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    TempDir dir;
    testing::write_file(dir / "trevask.cfg", "PROC_DRIVE C\nWORK_DIR C:\\W\\\n");
    // No such file: its copy fails, and the error window names it.
    testing::write_file(dir / "run.sh", run_script(dir, c.locale, "x50",
                                                   "-CC:\\\\TREVASK.CFG '-FC:\\Café.zip' -TZ -N7"));
    Tmux tmux(kTallTerminal);
    tmux.start("sh " + shell_quote(dir / "run.sh"));
    const std::string capture = capture_after_the_run(tmux, dir);
    ASSERT_TRUE(testing::file_exists(dir / "exit.txt")) << capture;
    EXPECT_EQ(testing::read_file(dir / "exit.txt"), "200\n");
    VtScreen screen = parse_capture(capture, kTallTerminal);
    // 34 cells before the name and 1 after it, centred in 59 columns.
    const int cells = 35 + (c.name == "CAFé.ZIP" ? 8 : 9);
    const int left = (59 - cells) / 2;
    EXPECT_EQ(screen.text(12, 10, 68), std::string(left, ' ') +
                                           "ERROR: Can't copy requested file '" + c.name + "'" +
                                           std::string(59 - left - cells, ' '))
        << capture;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Screen, ScreenTmuxTest,
    ::testing::Values(TmuxCase{"DefaultRowsUtf8", "", "C.UTF-8", 1, "┌", "┐", "─"},
                      TmuxCase{"TopRowsAscii", "LOCK_LINES T\n", "C", 2, "+", "+", "-"},
                      TmuxCase{"ExactlyTwentyFiveRows", "", "C.UTF-8", 1, "┌", "┐", "─", 25},
                      TmuxCase{"KeysTypedDuringThePause", "", "C.UTF-8", 1, "┌", "┐", "─",
                               kTallTerminal, true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace trevask
