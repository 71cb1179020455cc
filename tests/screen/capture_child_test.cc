// A real child program's terminal output drawn into a window, through the
// host's process runner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ports/process.h"
#include "support/fake_clock.h"
#include "support/screen_text.h"
#include "ui/window_kit.h"
#include "ui/windows.h"

namespace trevask {
namespace {

struct ChildCase {
  // GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
  friend void PrintTo(const ChildCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::string script;              // run by sh on the child's terminal
  std::vector<std::string> lines;  // the archiver window's 10 interior lines
};

class CaptureChildTest : public ::testing::TestWithParam<ChildCase> {};

// Two windows are filled first so that output straying outside the archiver window, or a bad
// restore when it closes, has something to damage.
TEST_P(CaptureChildTest, WindowShowsWhatATerminalWouldAndTheRestStaysIntact) {
  const ChildCase& c = GetParam();
  testing::FakeClock clock;
  WindowKit kit(clock, nullptr);
  kit.start();
  int processing = open_window(kit, WindowId::processing, 1);
  set_window_title(kit, processing, WindowId::processing, " Processing File:  A.ZIP ");
  kit.print(processing, "Copying E:\\A.ZIP \xC4\xC4> C:\\TEMP\\WORK2\\A.ZIP\nmore\nand more\n");
  int online = open_window(kit, WindowId::online_user, 1);
  kit.print(online, "\n\r   A.ZIP..\n\r   B.ZIP");
  // Taken before the archiver window opens, for the check after closing; `opened` below is taken
  // once it stands, for the check on its surroundings.
  Framebuffer before = kit.screen();

  int archiver = open_window(kit, WindowId::archiver, 1);
  set_window_title(kit, archiver, WindowId::archiver, " BBS Advertisment Insertion ");
  Framebuffer opened = kit.screen();
  Rect in = kit.interior(archiver);
  HostProcesses processes;
  // run_captured hands back what the callback returns. The script ends with exit 3, so a result of
  // 0 made up on the way would be noticed.
  int code = run_captured(kit, [&](ConsoleSink* console) {
    // The terminal's own line-end translation off, so that a bare line feed
    // reaches the window as the child wrote it.
    return processes.run_command_line("stty -onlcr </dev/tty; " + c.script + "; exit 3", console);
  });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(testing::rect_lines(kit, in), c.lines);
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      // Only the interior may change. The archiver window's own frame and title are therefore
      // compared too.
      if (row >= in.top && row <= in.bottom && col >= in.left && col <= in.right) continue;
      ASSERT_EQ(kit.screen().at(row, col), opened.at(row, col)) << row << "," << col;
    }
  }

  kit.close(archiver);
  // Only the characters are compared over the whole screen; a single cell below stands for the
  // colours.
  for (int row = 0; row < 25; ++row) {
    EXPECT_EQ(kit.screen().text(row), before.text(row)) << row;
  }
  EXPECT_EQ(kit.screen().at(7, 1).attr, 0x0B);
}

// Both ends are included: numbered(7, 14) gives eight lines.
std::vector<std::string> numbered(int first, int last) {
  std::vector<std::string> out;
  for (int i = first; i <= last; ++i) out.push_back("line " + std::to_string(i));
  return out;
}

// `lines` is taken by value, so the copy can be extended and returned.
std::vector<std::string> with(std::vector<std::string> lines,
                              const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Capture, CaptureChildTest,
    ::testing::Values(
        ChildCase{"more_lines_than_the_window_holds",
                  "i=1; while [ $i -le 14 ]; do printf 'line %d\\r\\n' $i; i=$((i+1)); done; "
                  "printf 'progress 10%%\\rprogress 99%%\\r\\n'; "
                  "printf '\\033[1;32mgreen\\033[0m \\033]0;title\\007done'",
                  with(numbered(7, 14), {"progress 99%", "green done"})},
        ChildCase{"line_feed_keeps_the_column_and_erase_to_end",
                  "printf 'ab\\ncd\\r\\nxxxxxxxx\\r\\033[Kef\\r\\n'; printf 'to stderr' >&2",
                  with({"ab", "  cd", "ef", "to stderr"}, std::vector<std::string>(6, ""))}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace trevask
