/*
 * Drives a WindowKit through opening, printing, titles, closing and releasing, and compares its 25
 * by 80 framebuffer cell by cell. The fixture starts the kit on a fake clock and a recording
 * display, so waits, bells and sent frames can be checked without real time or a terminal. Most
 * tests open windows at fixed rectangles, act on the returned handles and read back rows of the
 * screen. Overlapping windows are the harder part: the tests pin down what reappears when one
 * closes, and how the image of a released window lives on in whatever it was drawn over.
 */
#include "ui/window_kit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_clock.h"
#include "support/recording_display.h"
#include "support/screen_text.h"

namespace trevask {
namespace {

// Frame and interior get different attributes, so a cell drawn with the wrong one of the two is
// noticed.
constexpr uint8_t kFrame = 0x1B;
constexpr uint8_t kText = 0x1E;

class WindowKitTest : public ::testing::Test {
 protected:
  // The kit must be started before anything is opened, so every test of this fixture begins with a
  // blank screen and one display clear.
  void SetUp() override { kit.start(); }

  // The interior's lines with trailing blanks cut, as a terminal user reads them.
  std::vector<std::string> lines(int handle) {
    Rect in = kit.interior(handle);
    return testing::rect_lines(kit, in);
  }

  std::string row_text(int row, int left, int right) { return kit.screen().text(row, left, right); }

  testing::FakeClock clock;
  testing::RecordingDisplay display;
  // Declared last because it is built from the two members above; members are destroyed in reverse
  // order, so it also goes before them.
  WindowKit kit{clock, &display};
};

TEST_F(WindowKitTest, StartBlanksTheScreenAndClearsTheTerminal) {
  EXPECT_EQ(display.clears, 1);
  // An assertion rather than an expectation, since back() on an empty vector further down would be
  // undefined.
  ASSERT_FALSE(display.frames.empty());
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      ASSERT_EQ(kit.screen().at(row, col), (Cell{' ', 0x07})) << row << "," << col;
    }
  }
  EXPECT_EQ(kit.screen().cursor_row, 0);
  EXPECT_EQ(kit.screen().cursor_col, 0);
  EXPECT_EQ(display.frames.back(), kit.screen());
}

TEST_F(WindowKitTest, OpenDrawsFrameAndBlankInteriorOnTop) {
  // A rectangle reads top, left, bottom, right, all inclusive, and includes the frame. {2, 3, 5,
  // 10} therefore leaves rows 3 to 4 and columns 4 to 9 as interior.
  int handle = kit.open({2, 3, 5, 10}, kFrame, kText);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(kit.active(), handle);
  const Framebuffer& s = kit.screen();
  EXPECT_EQ(row_text(2, 3, 10), "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(row_text(3, 3, 10), "\xB3      \xB3");
  EXPECT_EQ(row_text(5, 3, 10), "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xD9");
  EXPECT_EQ(s.at(2, 3).attr, kFrame);
  EXPECT_EQ(s.at(4, 10).attr, kFrame);
  EXPECT_EQ(s.at(4, 4).attr, kText);
  EXPECT_EQ(s.at(4, 11), (Cell{' ', 0x07}));  // outside untouched
  EXPECT_EQ(s.cursor_row, 3);
  EXPECT_EQ(s.cursor_col, 4);
  EXPECT_EQ(kit.interior(handle).top, 3);
  EXPECT_EQ(kit.interior(handle).right, 9);
  EXPECT_EQ(display.frames.back(), s);
}

TEST_F(WindowKitTest, WindowThatDoesNotFitIsNotOpened) {
  // In order: above the screen, left of it, past row 24, past column 79, a single row with no room
  // for an interior, and a bottom above its top.
  const Rect cases[] = {{-1, 0, 3, 10}, {0, -1, 3, 10}, {20, 0, 25, 10},
                        {0, 70, 3, 80}, {5, 5, 5, 10},  {5, 5, 3, 10}};
  // A window over the whole screen is open first, so a refused open that still drew something or
  // took over as active would show.
  int before = kit.open({0, 0, 24, 79}, kFrame, kText);
  for (const Rect& r : cases) {
    Framebuffer screen = kit.screen();
    EXPECT_EQ(kit.open(r, kFrame, kText), 0) << r.top << "," << r.left;
    EXPECT_EQ(kit.screen(), screen);
    EXPECT_EQ(kit.active(), before);
  }
}

struct PrintCase {
  friend void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::string text;
  std::vector<std::string> lines;  // the 3 interior lines of a 10-column window
  int cursor_row;                  // screen position of the cursor afterwards
  int cursor_col;
};

class PrintTest : public WindowKitTest, public ::testing::WithParamInterface<PrintCase> {};

// Interior rows 6 to 8, columns 11 to 20.
TEST_P(PrintTest, FollowsTheLineRules) {
  // Window columns count from 11: after "ab\ncd" the cursor is 2 columns into the second line,
  // which is row 7, column 13.
  const PrintCase& c = GetParam();
  int handle = kit.open({5, 10, 9, 21}, kFrame, kText);
  kit.print(handle, c.text);
  EXPECT_EQ(lines(handle), c.lines);
  EXPECT_EQ(kit.screen().cursor_row, c.cursor_row);
  EXPECT_EQ(kit.screen().cursor_col, c.cursor_col);
  EXPECT_EQ(kit.screen().at(6, 11).attr, kText);
}

// A tab goes to the next multiple of 8 within the window: after 'a' that is offset 8, so 'b' lands
// in column 19 and the cursor in 20. After nine characters it is 16, beyond the 10 columns, so 'X'
// starts the next line. Backspace moves without erasing: "abc\bX\b\b" leaves "abX" with the cursor
// on offset 1. A line end or a full line at the bottom does not scroll at once; the scroll waits
// for the next character, and a carriage return in between does not cancel it.
INSTANTIATE_TEST_SUITE_P(
    Kit, PrintTest,
    ::testing::Values(
        PrintCase{"line_feed_starts_next_line", "ab\ncd", {"ab", "cd", ""}, 7, 13},
        PrintCase{"carriage_return_overwrites", "abcdef\rXY", {"XYcdef", "", ""}, 6, 13},
        PrintCase{"tab_to_multiple_of_eight", "a\tb", {"a       b", "", ""}, 6, 20},
        PrintCase{"tab_past_edge_wraps", "012345678\tX", {"012345678", "X", ""}, 7, 12},
        PrintCase{"backspace_one_back", "abc\bX\b\b", {"abX", "", ""}, 6, 12},
        PrintCase{"backspace_stops_at_left", "\b\bA", {"A", "", ""}, 6, 12},
        PrintCase{"wraps_at_right_edge", "0123456789AB", {"0123456789", "AB", ""}, 7, 13},
        PrintCase{"scrolls_when_past_last_line", "1\n2\n3\n4", {"2", "3", "4"}, 8, 12},
        PrintCase{"final_line_end_leaves_no_empty_line", "1\n2\n3\n", {"1", "2", "3"}, 8, 11},
        PrintCase{"return_after_last_line_scrolls", "1\n2\n3\n\rX", {"2", "3", "X"}, 8, 12},
        PrintCase{
            "full_last_line_does_not_scroll", "1\n2\n0123456789", {"1", "2", "0123456789"}, 8, 11},
        PrintCase{"percent_is_a_character", "100%s %d", {"100%s %d", "", ""}, 6, 19}),
    [](const auto& info) { return info.param.name; });

TEST_F(WindowKitTest, BellRingsWithoutMovingTheCursor) {
  int handle = kit.open({5, 10, 9, 21}, kFrame, kText);
  // The last line end leaves a scroll waiting. The bell must not set it off, or "1" would be gone
  // from the top line.
  kit.print(handle, "1\n2\n3\n\a");
  EXPECT_EQ(display.bells, 1);
  EXPECT_EQ(lines(handle), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(WindowKitTest, PrintingContinuesWhereTheLastPrintStopped) {
  int handle = kit.open({5, 10, 9, 21}, kFrame, kText);
  // The waiting scroll belongs to the window and outlasts the call: the "4" of the second print
  // pushes "1" out.
  kit.print(handle, "1\n2\n3\n");
  kit.print(handle, "4");
  EXPECT_EQ(lines(handle), (std::vector<std::string>{"2", "3", "4"}));
}

TEST_F(WindowKitTest, ClearBlanksTheInteriorAndHomesTheCursor) {
  int handle = kit.open({5, 10, 9, 21}, kFrame, kText);
  kit.print(handle, "abc\ndef");
  kit.clear(handle);
  kit.print(handle, "x");
  EXPECT_EQ(lines(handle), (std::vector<std::string>{"x", "", ""}));
  // Row 7 held "def", so its first cell shows that the blanks carry the text attribute and not the
  // screen's 0x07.
  EXPECT_EQ(kit.screen().at(7, 11), (Cell{' ', kText}));
}

TEST_F(WindowKitTest, EachWindowKeepsItsOwnCursor) {
  int lower = kit.open({0, 0, 4, 20}, kFrame, kText);
  int upper = kit.open({10, 0, 14, 20}, kFrame, kText);
  kit.print(lower, "ab");
  // Leaves this window's cursor after the "2" on its second line, so the later "3" must join it as
  // "23" although the other window was printed to in between.
  kit.print(upper, "1\n2");
  kit.print(lower, "c");
  kit.print(upper, "3");
  EXPECT_EQ(lines(lower)[0], "abc");
  EXPECT_EQ(lines(upper)[1], "23");
}

struct TitleCase {
  friend void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::string title;
  TitlePlace place;
  // A screen column, not an offset into the window.
  int start_col;  // -1: not drawn
};

class TitleTest : public WindowKitTest, public ::testing::WithParamInterface<TitleCase> {};

// A window over columns 9 to 30: 20 interior columns, corner at 9.
TEST_P(TitleTest, PlacesTheTitleOnTheTopLine) {
  const TitleCase& c = GetParam();
  int handle = kit.open({3, 9, 6, 30}, kFrame, kText);
  // A longer title is drawn first. The new one must turn its leftovers back into frame line, and a
  // title that is refused must leave it standing.
  kit.set_title(handle, " Old title here ", TitlePlace::left, 0x0F);
  kit.set_title(handle, c.title, c.place, 0x4E);
  std::string top = row_text(3, 10, 29);
  if (c.start_col < 0) {
    EXPECT_EQ(top, " Old title here \xC4\xC4\xC4\xC4")
        << "a title that does not fit changes nothing";
    return;
  }
  std::string expected(20, '\xC4');
  // The expected string starts at screen column 10, the first after the corner, so column 17 is
  // index 7.
  expected.replace(c.start_col - 10, c.title.size(), c.title);
  EXPECT_EQ(top, expected);
  EXPECT_EQ(kit.screen().at(3, c.start_col).attr, 0x4E);
  // For a title starting in column 10 this cell is the corner itself, which must keep the frame's
  // colour.
  EXPECT_EQ(kit.screen().at(3, c.start_col - 1).attr, kFrame);
  EXPECT_EQ(kit.screen().at(3, 9).ch, 0xDA);
  EXPECT_EQ(kit.screen().at(3, 30).ch, 0xBF);
}

// The limit is the 20 columns between the corners: 20 characters still fit, 21 do not. An even
// split needs no rounding: 4 characters leave 16, so the title starts at 9 + 1 + 8 = 18.
INSTANTIATE_TEST_SUITE_P(
    Kit, TitleTest,
    ::testing::Values(TitleCase{"left_after_corner", " Abc ", TitlePlace::left, 10},
                      // 1 + (20 - 5) / 2 = 8 columns after the corner
                      TitleCase{"centred_rounds_down", " Abc ", TitlePlace::centre, 17},
                      TitleCase{"centred_even", " Ab ", TitlePlace::centre, 18},
                      TitleCase{"exactly_the_width", std::string(20, 'T'), TitlePlace::centre, 10},
                      TitleCase{"too_long_not_drawn", std::string(21, 'T'), TitlePlace::left, -1},
                      TitleCase{"too_long_centred", std::string(22, 'T'), TitlePlace::centre, -1}),
    [](const auto& info) { return info.param.name; });

TEST_F(WindowKitTest, WriteCentredCentresTheFirstStretchAfterLineEnds) {
  // A 28-column interior, as the title window has.
  int handle = kit.open({0, 0, 3, 29}, kFrame, kText);
  kit.write_centred(handle, "Trevask 1.32\n");
  // 12 characters in 28 columns leave 16, hence 8 blanks on each side.
  EXPECT_EQ(row_text(1, 1, 28), std::string(8, ' ') + "Trevask 1.32" + std::string(8, ' '));
  EXPECT_EQ(kit.screen().cursor_row, 2) << "the line end is printed";
  EXPECT_EQ(kit.screen().cursor_col, 1);
}

TEST_F(WindowKitTest, WriteCentredLinesScrollATwoLineWindow) {
  int handle = kit.open({11, 9, 14, 69}, 0x4F, 0x4F);  // 2 lines of 59
  kit.write_centred(handle, "ERROR: x");
  // The leading line end is printed first and the text after it is centred on the line reached.
  // From the third call on, each such line end scrolls the upper line out, so just the last two
  // messages remain.
  kit.write_centred(handle, "\nPausing for 5 seconds...");
  kit.write_centred(handle, "\nERROR: Can't open/lock log file");
  kit.write_centred(handle, "\nPausing for 3 seconds...");
  auto centred = [](const std::string& text) {
    std::string line(59, ' ');
    // An odd remainder puts the extra blank on the right: 24 characters in 59 columns leave 35, so
    // 17 before and 18 after.
    line.replace((59 - text.size()) / 2, text.size(), text);
    return line;
  };
  EXPECT_EQ(row_text(12, 10, 68), centred("ERROR: Can't open/lock log file"));
  EXPECT_EQ(row_text(13, 10, 68), centred("Pausing for 3 seconds..."));
}

TEST_F(WindowKitTest, WriteCentredPrintsTheRestAsPrintDoes) {
  int handle = kit.open({5, 10, 9, 21}, kFrame, kText);
  kit.write_centred(handle, "\r\nab\ncd");
  // The leading "\r\n" passes through and leaves the first line empty. Then "ab" gets (10 - 2) / 2
  // = 4 blanks, while "cd" starts at the left edge, as only the first stretch is centred.
  EXPECT_EQ(lines(handle), (std::vector<std::string>{"", "    ab", "cd"}));
}

TEST_F(WindowKitTest, CloseBringsBackTheWindowBeneathAsItNowStands) {
  int lower = kit.open({4, 0, 11, 79}, 0x0A, 0x0B);
  kit.print(lower, "before\n");
  int upper = kit.open({7, 1, 18, 78}, 0x02, 0x03);
  kit.print(upper, "child output");
  // Goes to row 6, just above the top frame of the upper window in row 7, so it shows at once
  // although the lower window is not the active one.
  kit.print(lower, "meanwhile");
  EXPECT_EQ(row_text(6, 1, 9), "meanwhile") << "visible above the upper window";
  kit.clear(lower);
  // The four lines fill rows 5 to 8, and the upper window covers the last two. They must be stored
  // without showing through, which the next check confirms in row 8.
  kit.print(lower, "line 1\nline 2\nline 3\nline 4");
  EXPECT_EQ(row_text(8, 2, 13), "child output");
  kit.close(upper);
  EXPECT_EQ(row_text(5, 1, 6), "line 1");
  // This line was printed while covered, so a copy of the screen taken when the upper window
  // opened could not bring it back.
  EXPECT_EQ(row_text(8, 1, 6), "line 4");
  EXPECT_EQ(kit.screen().at(8, 1).attr, 0x0B);
  EXPECT_EQ(kit.screen().at(11, 0).ch, 0xC0);
  EXPECT_EQ(kit.screen().at(12, 1), (Cell{' ', 0x07})) << "background beneath comes back";
  EXPECT_EQ(kit.active(), lower);
  EXPECT_EQ(display.frames.back(), kit.screen());
}

TEST_F(WindowKitTest, ActiveWindowIsTheLatestStillOpen) {
  int a = kit.open({0, 0, 3, 10}, kFrame, kText);
  int b = kit.open({4, 0, 7, 10}, kFrame, kText);
  int c = kit.open({8, 0, 11, 10}, kFrame, kText);
  EXPECT_EQ(kit.active(), c);
  // Closing a window in the middle of the stack must not change which one is active.
  kit.close(b);
  EXPECT_EQ(kit.active(), c);
  kit.close(c);
  EXPECT_EQ(kit.active(), a);
  // Opened exactly where b was, so a handle derived from position or from a reused slot would
  // repeat b's.
  int d = kit.open({4, 0, 7, 10}, kFrame, kText);
  kit.release(d);
  EXPECT_EQ(kit.active(), a);
  kit.close(a);
  EXPECT_EQ(kit.active(), 0);
  EXPECT_NE(d, b) << "handles are not handed out twice";
}

TEST_F(WindowKitTest, ReleasedWindowImageStaysUntilDrawnOver) {
  int title = kit.open({1, 0, 4, 29}, 0x1B, 0x1E);
  kit.write_centred(title, "Trevask 1.32\n");
  kit.release(title);
  // A forgotten handle gives an interior whose right edge is 0, whereas the open window had 28.
  EXPECT_EQ(kit.interior(title).right, 0) << "the kit forgets it";
  kit.print(title, "ignored");
  EXPECT_EQ(row_text(2, 9, 20), "Trevask 1.32");

  // A window opened over the image and closed again brings it back.
  int over = kit.open({0, 5, 6, 40}, kFrame, kText);
  // The new window covers columns 5 to 40 of rows 0 to 6, and with them the whole text of the
  // image. Closing it must restore an image that no open window owns any more.
  EXPECT_NE(row_text(2, 9, 20), "Trevask 1.32");
  kit.close(over);
  EXPECT_EQ(row_text(2, 9, 20), "Trevask 1.32");
  EXPECT_EQ(kit.screen().at(1, 0), (Cell{0xDA, 0x1B}));
}

TEST_F(WindowKitTest, ReleasedImageGoesWithTheWindowItLiesIn) {
  int processing = kit.open({5, 0, 12, 79}, 0x0A, 0x0B);
  kit.print(processing, "Copying");
  int archiver = kit.open({8, 1, 19, 78}, 0x02, 0x03);
  // Lies wholly inside the archiver window, but its rows 11 and 12 also cross the bottom of the
  // processing window underneath.
  int error = kit.open({11, 9, 14, 69}, 0x4F, 0x4F);
  kit.write_centred(error, "ERROR: Archiver failed");
  kit.release(error);
  EXPECT_EQ(kit.active(), archiver);
  kit.close(archiver);
  // The released image had become part of the archiver window, so it vanishes with it. Columns 9
  // to 69 of row 12 must show the processing frame again, and row 13, below that window, the bare
  // background.
  EXPECT_EQ(kit.screen().at(12, 0), (Cell{0xC0, 0x0A})) << "processing frame again";
  EXPECT_EQ(kit.screen().at(12, 9), (Cell{0xC4, 0x0A}));
  EXPECT_EQ(kit.screen().at(13, 30), (Cell{' ', 0x07}));
  EXPECT_EQ(row_text(6, 1, 7), "Copying");
}

TEST_F(WindowKitTest, ReleasedImageOverAnOpenWindowIsDrawnOverByItsOutput) {
  int online = kit.open({13, 0, 23, 79}, 0x0A, 0x0B);
  // Rows 11 to 14 straddle two owners: the upper two lie over the background, the lower two over
  // the online window, whose first interior row is 14.
  int error = kit.open({11, 9, 14, 69}, 0x4F, 0x4F);
  kit.write_centred(error, "ERROR: x");
  kit.release(error);
  EXPECT_EQ(kit.screen().at(14, 9), (Cell{0xC0, 0x4F}));
  // Column 9 held the image's corner and is overwritten, while column 17, one past the text, still
  // shows the image's bottom line.
  kit.print(online, "0123456789ABCDEF");  // row 14, columns 1 to 16
  EXPECT_EQ(row_text(14, 1, 16), "0123456789ABCDEF");
  EXPECT_EQ(kit.screen().at(14, 17), (Cell{0xC4, 0x4F})) << "the rest of the image stays";
  // Closing a window over both brings back each as it now stands.
  int cleanup = kit.open({12, 0, 16, 79}, 0x0A, 0x0B);
  kit.close(cleanup);
  EXPECT_EQ(row_text(14, 1, 16), "0123456789ABCDEF");
  EXPECT_EQ(kit.screen().at(14, 17), (Cell{0xC4, 0x4F}));
  // Row 12 is above the online window, so here the image must come back from the background rather
  // than from a window.
  EXPECT_EQ(kit.screen().at(12, 30).attr, 0x4F);
}

TEST_F(WindowKitTest, UnknownHandlesChangeNothing) {
  int handle = kit.open({0, 0, 3, 10}, kFrame, kText);
  Framebuffer before = kit.screen();
  // 0 is what a refused open returns, so its result can be passed on unchecked; the other two were
  // never handed out.
  for (int bad : {0, -1, handle + 7}) {
    kit.print(bad, "x");
    kit.write_centred(bad, "x");
    kit.set_title(bad, "x", TitlePlace::left, 0x0F);
    kit.clear(bad);
    kit.close(bad);
    kit.release(bad);
  }
  EXPECT_EQ(kit.screen(), before);
  EXPECT_EQ(kit.active(), handle);
}

TEST_F(WindowKitTest, SoundRingsTheBellForItsDurationAndDelayUsesTheClock) {
  kit.sound(1200, 6);
  EXPECT_EQ(display.bells, 1);
  // 6 / 18.2 seconds is 329.67 ms, cut to 329. The 500 ms below add up to 829.
  EXPECT_EQ(clock.delays, (std::vector<int>{329}));  // 6 ticks of 18.2 a second
  kit.delay(500);
  EXPECT_EQ(clock.elapsed_ms, 829);
}

TEST(WindowKitHeadless, KeepsTheModelWithoutADisplayAndWaitsOnlyForOthers) {
  testing::FakeClock clock;
  // Without a display the framebuffer is still kept up to date, so callers need no separate path
  // for running unseen.
  WindowKit kit(clock, nullptr);
  kit.start();
  int handle = kit.open({0, 0, 3, 10}, kFrame, kText);
  kit.print(handle, "ok");
  EXPECT_EQ(kit.screen().text(1, 1, 2), "ok");
  EXPECT_FALSE(kit.shown());
  // The tone and the reading pause serve nobody; a wait for a lock still waits.
  kit.sound(1200, 6);
  kit.reader_pause(5000);
  kit.delay(500);
  // Only the plain delay reaches the clock; neither the tone's length nor the pause for a reader
  // may add an entry.
  EXPECT_EQ(clock.delays, (std::vector<int>{500}));
}

TEST_F(WindowKitTest, ReaderPauseWaitsWhereTheScreenIsShown) {
  EXPECT_TRUE(kit.shown());
  kit.reader_pause(5000);
  // The same call adds no delay in the headless test; the display alone makes the difference.
  EXPECT_EQ(clock.delays, (std::vector<int>{5000}));
}

TEST_F(WindowKitTest, FooterSitsCentredInTheBottomFrameAndKeepsTheEndOfALongText) {
  struct Case {
    const char* text;
    // 32 columns lie between the corners. "/a/b: gone" with a blank on each side takes 12 and
    // leaves 10 line characters either way. The long text keeps its last 27 characters behind
    // "...", which with the two blanks fills all 32, so the reason at the end of a message
    // survives.
    const char* shown;  // the bottom line between the corners
  } cases[] = {
      {"/a/b: gone",
       "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4 /a/b: gone "
       "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"},
      {"/a/very/long/path: Permission denied", " ...ong/path: Permission denied "},
  };
  for (const Case& c : cases) {
    int handle = kit.open({5, 0, 8, 33}, kFrame, kText);
    kit.set_footer(handle, c.text, kText);
    EXPECT_EQ(kit.screen().text(8, 1, 32), c.shown) << c.text;
    kit.close(handle);
  }
}

}  // namespace
}  // namespace trevask
