/*
 * Drives the capture sink directly with strings in place of a child program's output and reads the
 * result from the kit's screen and from a recording display. start_capture writes to the active
 * window, starting at that window's cursor, and destroying the sink ends the capture with a last
 * redraw. The screen model follows the output at once, while the display is refreshed only on
 * idle, at the end, or when enough clock time has passed. The fake clock moves only when a test
 * moves it, which makes those refreshes countable.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_clock.h"
#include "support/recording_display.h"
#include "support/screen_text.h"
#include "ui/window_kit.h"
#include "ui/windows.h"

namespace trevask {
namespace {

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override { kit.start(); }

  std::vector<std::string> lines(const Rect& in) { return testing::rect_lines(kit, in); }

  testing::FakeClock clock;
  testing::RecordingDisplay display;
  // Built last because it is given the clock and the display above.
  WindowKit kit{clock, &display};
};

struct StreamCase {
  friend void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::vector<std::string> chunks;  // as the child's writes arrive
  std::vector<std::string> lines;   // the 3 lines of a 10-column interior
};

class CaptureStreamTest : public CaptureTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(CaptureStreamTest, ShowsWhatATerminalWouldShow) {
  const StreamCase& c = GetParam();
  // The rectangle is top, left, bottom, right and includes the frame, so rows 5 to 9 and columns
  // 10 to 21 leave an interior of 3 lines by 10 columns. That is the size the cases are written
  // for.
  int handle = kit.open({5, 10, 9, 21}, 0x02, 0x03);
  {
    // The inner block ends the capture before the window is read.
    auto sink = kit.start_capture();
    for (const std::string& chunk : c.chunks) sink->child_output(chunk);
  }
  Rect in = kit.interior(handle);
  EXPECT_EQ(lines(in), c.lines);
  for (int row = in.top; row <= in.bottom; ++row) {
    // Colour sequences from the child must leave no trace: the cells keep the window's own
    // interior attribute.
    for (int col = in.left; col <= in.right; ++col) ASSERT_EQ(kit.screen().at(row, col).attr, 0x03);
  }
}

// For the cursor moves: after abcdef the cursor is at column 6, two back puts X over the e, then
// one and two forward lead from 5 to 8, where Y goes, giving abcdXf, two blanks and Y. A line feed
// keeps the column except when it scrolls, where the next text starts at the left. Erasing the
// whole line does not move the cursor, so the x after it stands at column 6. The split cases need
// the sink to keep an unfinished sequence or character from one call to the next.
INSTANTIATE_TEST_SUITE_P(
    Capture, CaptureStreamTest,
    ::testing::Values(
        StreamCase{"carriage_return_overwrites", {"12345\rab"}, {"ab345", "", ""}},
        StreamCase{"line_feed_keeps_the_column", {"ab\ncd"}, {"ab", "  cd", ""}},
        StreamCase{"backspace", {"abc\bX"}, {"abX", "", ""}},
        StreamCase{"tab", {"a\tb"}, {"a       b", "", ""}},
        StreamCase{"wraps_at_right_column", {"0123456789AB"}, {"0123456789", "AB", ""}},
        StreamCase{"scrolls_below_bottom", {"1\r\n2\r\n3\r\n4"}, {"2", "3", "4"}},
        StreamCase{"final_line_end_scrolls_at_once", {"1\r\n2\r\n3\r\n"}, {"2", "3", ""}},
        StreamCase{"scroll_puts_cursor_at_left", {"1\r\n2\r\nab\ncd"}, {"2", "ab", "cd"}},
        StreamCase{"colours_consumed", {"\x1b[1;32mok\x1b[0m!"}, {"ok!", "", ""}},
        StreamCase{"erase_to_end_of_line", {"abcdef\r\x1b[Kxy"}, {"xy", "", ""}},
        StreamCase{"erase_to_end_after_column_move", {"abcdef\x1b[3G\x1b[0K"}, {"ab", "", ""}},
        StreamCase{"erase_whole_line", {"abcdef\x1b[2Kx"}, {"      x", "", ""}},
        StreamCase{
            "cursor_back_and_forward", {"abcdef\x1b[2DX\x1b[C\x1b[2CY"}, {"abcdXf  Y", "", ""}},
        StreamCase{"window_title_consumed", {"\x1b]0;zip\aa", "\x1b]2;t\x1b\\b"}, {"ab", "", ""}},
        StreamCase{"short_sequences_consumed",
                   {"\x1b(Bo\x1b=k\x1b"
                    "7"},
                   {"ok", "", ""}},
        StreamCase{"private_modes_consumed", {"\x1b[?25lok\x1b[?25h"}, {"ok", "", ""}},
        StreamCase{
            "sequence_split_across_writes", {"\x1b", "[3", "1mX\x1b]0;", "y\a"}, {"X", "", ""}},
        StreamCase{"utf8_mapped_to_code_page",
                   {"\xC3\xA9\xE2\x94\x80\xE2\x96\x88"},
                   {"\x82\xC4\xDB", "", ""}},
        StreamCase{"utf8_without_equivalent_one_mark_each",
                   {"\xE6\x97\xA5\xF0\x9F\x98\x80|"},
                   {"??|", "", ""}},
        StreamCase{"utf8_split_across_writes", {"\xE2\x94", "\x80"}, {"\xC4", "", ""}},
        StreamCase{"invalid_bytes_marked",
                   {"\xFF"
                    "a\xC3"
                    "b"},
                   {"?a?b", "", ""}}),
    [](const auto& info) { return info.param.name; });

TEST_F(CaptureTest, LongOutputScrollsInsideTheWindowAndLeavesTheRestAlone) {
  int processing = open_window(kit, WindowId::processing, 1);
  set_window_title(kit, processing, WindowId::processing, " Processing File:  A.ZIP ");
  kit.print(processing,
            "Copying E:\\A.ZIP \xC4\xC4> C:\\TEMP\\WORK2\\A.ZIP\nArchiving format is 'ZIP'\n");
  int online = open_window(kit, WindowId::online_user, 1);
  kit.print(online, "\n\r   A.ZIP...");
  Framebuffer before = kit.screen();

  int archiver = open_window(kit, WindowId::archiver, 1);
  Framebuffer with_window = kit.screen();
  Rect in = kit.interior(archiver);
  int result = run_captured(kit, [](ConsoleSink* sink) {
    EXPECT_EQ(sink->columns(), 76);
    EXPECT_EQ(sink->rows(), 10);
    for (int i = 1; i <= 25; ++i) {
      // Each line comes in two calls, so a call's end must not be taken for a line's end.
      sink->child_output("  adding: file" + std::to_string(i) + ".txt");
      sink->child_output(" (deflated 40%)\r\n");
    }
    sink->child_output("done");
    return 3;
  });
  EXPECT_EQ(result, 3);
  std::vector<std::string> expected;
  for (int i = 17; i <= 25; ++i) {
    expected.push_back("  adding: file" + std::to_string(i) + ".txt (deflated 40%)");
  }
  expected.push_back("done");
  EXPECT_EQ(lines(in), expected);
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      bool inside = row >= in.top && row <= in.bottom && col >= in.left && col <= in.right;
      if (!inside) {
        ASSERT_EQ(kit.screen().at(row, col), with_window.at(row, col)) << row << "," << col;
      }
    }
  }
  EXPECT_EQ(display.frames.back(), kit.screen()) << "the final frame is shown";

  kit.close(archiver);
  Framebuffer after = kit.screen();
  // The cursor is taken out of the comparison, so closing is held only to giving back what the
  // window covered.
  after.cursor_row = before.cursor_row;
  after.cursor_col = before.cursor_col;
  EXPECT_EQ(after, before);
}

// The cursor is shared in both directions: the child's text goes on after the printed ab, and the
// g printed later follows the child's ef.
TEST_F(CaptureTest, WindowCursorStandsWhereTheChildLeftIt) {
  int handle = kit.open({5, 10, 9, 21}, 0x02, 0x03);
  kit.print(handle, "ab");
  {
    auto sink = kit.start_capture();
    sink->child_output("cd\r\nef");
  }
  kit.print(handle, "g");
  EXPECT_EQ(lines(kit.interior(handle)), (std::vector<std::string>{"abcd", "efg", ""}));
}

TEST_F(CaptureTest, RedrawsOnIdleAndAtTheEnd) {
  int handle = kit.open({5, 10, 9, 21}, 0x02, 0x03);
  auto sink = kit.start_capture();
  sink->child_output("one");
  sink->idle();
  ASSERT_FALSE(display.frames.empty());
  EXPECT_EQ(display.frames.back().text(6, 11, 13), "one");
  // The bell reaches the display at once and takes up no cell, so the two words join as onetwo.
  sink->child_output("\atwo");
  EXPECT_EQ(display.bells, 1);
  // No idle call comes after the second text, so the redraw that shows it must come from ending
  // the capture.
  sink.reset();
  EXPECT_EQ(display.frames.back().text(6, 11, 16), "onetwo");
  EXPECT_EQ(display.frames.back(), kit.screen());
  EXPECT_EQ(kit.active(), handle);
}

// A child that writes all the time has its output shown every 50 ms of the
// program's clock, and not between.
TEST_F(CaptureTest, RedrawsWhileTheChildWritesOnceEveryFiftyMilliseconds) {
  kit.open({5, 10, 9, 21}, 0x02, 0x03);
  auto sink = kit.start_capture();
  // Counted after the capture has begun, because opening the window may already have drawn frames.
  const std::size_t frames = display.frames.size();
  sink->child_output("a");
  clock.working_us += 49'999;
  sink->child_output("b");
  EXPECT_EQ(display.frames.size(), frames) << "not yet 50 ms since the capture began";
  // Exactly 50,000 microseconds is enough. The redraw happens within the write that finds the time
  // has passed, so the c that triggers it is already in the frame.
  clock.working_us += 1;
  sink->child_output("c");
  ASSERT_EQ(display.frames.size(), frames + 1);
  EXPECT_EQ(display.frames.back().text(6, 11, 13), "abc");
  clock.working_us += 49'999;
  sink->child_output("d");
  EXPECT_EQ(display.frames.size(), frames + 1) << "the interval counts from the last redraw";
  clock.working_us += 1;
  sink->child_output("e");
  ASSERT_EQ(display.frames.size(), frames + 2);
  EXPECT_EQ(display.frames.back().text(6, 11, 15), "abcde");
}

// The terminal is redrawn in batches, but the screen model is current
// whenever it is read, with a display or without.
TEST(CaptureHeadless, ScreenReadDuringTheCaptureShowsTheOutput) {
  testing::FakeClock clock;
  WindowKit kit(clock, nullptr);
  kit.start();
  int handle = kit.open({5, 10, 9, 21}, 0x02, 0x03);
  auto sink = kit.start_capture();
  sink->child_output("abc");
  EXPECT_EQ(kit.screen().text(6, 11, 13), "abc");
  // The interior begins at column 11, and three characters take the cursor to 14.
  EXPECT_EQ(kit.screen().cursor_col, 14);
  sink->child_output("\r\nd");
  sink.reset();
  // Printing after the capture goes on behind the child's d, with no display attached as well.
  kit.print(handle, "e");
  EXPECT_EQ(kit.screen().text(7, 11, 12), "de");
}

// With no window open there is nowhere to draw, and a child may still write. The whole frame is
// compared, so even its cursor must stay where it was.
TEST_F(CaptureTest, WithoutAWindowOutputIsConsumed) {
  Framebuffer before = kit.screen();
  auto sink = kit.start_capture();
  sink->child_output("lost\r\n\x1b[31mx");
  sink.reset();
  EXPECT_EQ(kit.screen(), before);
}

}  // namespace
}  // namespace trevask
