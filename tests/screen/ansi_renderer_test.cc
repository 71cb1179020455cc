/*
 * Checks the escape sequences that turn one frame into the next on a terminal. The first tests
 * compare exact bytes for small changes, which pins down how little is sent. The later ones feed
 * the bytes to VtScreen, a model terminal, and compare what it shows with the frame. Passing a
 * null earlier frame asks for a full drawing; after that each diff only makes sense on a terminal
 * that already shows the earlier frame.
 */
#include "ui/ansi_renderer.h"

#include <gtest/gtest.h>

#include <random>

#include "screen/vt_screen.h"
#include "ui/cp437.h"

namespace trevask {
namespace {

using testing::VtCell;
using testing::VtScreen;

// The low half of the attribute is the foreground and the high half the background. CGA and ANSI
// number red and blue the other way round: 0x1E is yellow on CGA blue 1, which becomes 93;44,
// while CGA red 4 becomes 41. The top bit gives a bright background, so 0xF0 ends in 107 rather
// than blinking.
TEST(AnsiRenderer, CgaColoursBecomeTheirAnsiCodes) {
  struct Case {
    uint8_t attr;
    const char* sgr;
  } cases[] = {
      {0x07, "37;40"}, {0x1E, "93;44"}, {0x1B, "96;44"},  {0x4F, "97;41"}, {0x0A, "92;40"},
      {0x0B, "96;40"}, {0x02, "32;40"}, {0x03, "36;40"},  {0x0F, "97;40"}, {0x61, "34;43"},
      {0x54, "31;45"}, {0x70, "30;47"}, {0xF0, "30;107"}, {0x08, "90;40"},
  };
  for (const Case& c : cases) EXPECT_EQ(sgr_colours(c.attr), c.sgr) << std::hex << int(c.attr);
}

TEST(AnsiRenderer, IdenticalFramesSendNothing) {
  Framebuffer frame;
  frame.at(3, 4) = Cell{'x', 0x1E};
  frame.cursor_row = 3;
  EXPECT_EQ(render_frame(&frame, frame, {}), "");
}

TEST(AnsiRenderer, SendsOnlyTheChangedCells) {
  Framebuffer before;
  Framebuffer after = before;
  after.at(3, 5) = Cell{'A', 0x07};
  // Terminal positions count from 1, so cell (3, 5) is addressed as 4;6. The closing move puts the
  // cursor back at the frame's own position, here the top left corner.
  EXPECT_EQ(render_frame(&before, after, {}), "\x1b[4;6H\x1b[0;37;40mA\x1b[1;1H");

  // Neighbours follow without a cursor move, colours change only where
  // they differ, a gap on the same row is skipped forward.
  after = before;
  after.at(2, 0) = Cell{'a', 0x1E};
  after.at(2, 1) = Cell{'b', 0x1E};
  after.at(2, 2) = Cell{'c', 0x1B};
  after.at(2, 6) = Cell{'d', 0x4B};
  after.cursor_row = 2;
  after.cursor_col = 7;
  // Columns 3 to 5 are unchanged and are passed over with a move of three. From 0x1B to 0x4B only
  // the background differs, so 41 is sent alone. No final cursor move is needed, since writing the
  // d leaves the cursor at column 7, where the frame wants it.
  EXPECT_EQ(render_frame(&before, after, {}), "\x1b[3;1H\x1b[0;93;44mab\x1b[96mc\x1b[3C\x1b[41md");
}

TEST(AnsiRenderer, CursorMoveAloneIsSent) {
  Framebuffer before;
  Framebuffer after = before;
  after.cursor_row = 12;
  after.cursor_col = 40;
  EXPECT_EQ(render_frame(&before, after, {}), "\x1b[13;41H");
}

TEST(AnsiRenderer, CodePageGlyphsAsUnicodeOrAsciiStandIns) {
  Framebuffer frame;
  const uint8_t text[] = {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9, 0x82, 'k', '%', 0xDB};
  for (int i = 0; i < 10; ++i) frame.at(0, i) = Cell{text[i], 0x07};
  struct Case {
    bool utf8;
    std::vector<std::string> glyphs;
  } cases[] = {
      {true, {"┌", "─", "┐", "│", "└", "┘", "é", "k", "%", "█"}},
      {false, {"+", "-", "+", "|", "+", "+", "?", "k", "%", "#"}},
  };
  for (const Case& c : cases) {
    VtScreen vt(25, 80);
    vt.apply(render_frame(nullptr, frame, {25, 80, c.utf8}));
    EXPECT_EQ(vt.faults(), 0);
    for (int i = 0; i < 10; ++i)
      EXPECT_EQ(vt.at(0, i).glyph, c.glyphs[i]) << i << " utf8 " << c.utf8;
  }
}

// Random screens and random changes: what the terminal shows after the
// diff is the new frame, at every terminal size.
TEST(AnsiRenderer, TerminalShowsTheNewFrameAfterEachDiff) {
  // The fixed seed gives the same frames on each run, so a failure can be repeated.
  std::mt19937 random(7);
  const uint8_t attrs[] = {0x07, 0x1B, 0x1E, 0x4F, 0x0A, 0x0B, 0x02, 0x03, 0x0F};
  const uint8_t chars[] = {' ', 'a', 'Z', '%', 0xC4, 0xB3, 0xDA, 0xD9, 0x82};
  auto random_cell = [&] {
    return Cell{chars[random() % std::size(chars)], attrs[random() % std::size(attrs)]};
  };
  struct Shape {
    int rows, cols;
  } shapes[] = {{25, 80}, {40, 132}, {10, 20}, {24, 80}, {25, 79}};
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(std::to_string(shape.rows) + "x" + std::to_string(shape.cols));
    VtScreen vt(shape.rows, shape.cols);
    Framebuffer frame;
    vt.apply(render_frame(nullptr, frame, {shape.rows, shape.cols, true}));
    for (int round = 0; round < 30; ++round) {
      Framebuffer next = frame;
      // Every third round may change up to 2000 cells, the others up to 40, so that both dense and
      // sparse diffs occur.
      int changes = 1 + random() % (round % 3 == 0 ? 2000 : 40);
      for (int i = 0; i < changes; ++i) next.at(random() % 25, random() % 80) = random_cell();
      next.cursor_row = random() % 25;
      next.cursor_col = random() % 80;
      vt.apply(render_frame(&frame, next, {shape.rows, shape.cols, true}));
      // The next diff must start from what the terminal now shows, so the frame moves on only
      // after the diff is applied.
      frame = next;
      ASSERT_EQ(vt.faults(), 0);
      for (int row = 0; row < shape.rows; ++row) {
        for (int col = 0; col < shape.cols; ++col) {
          VtCell expected;  // beyond the 80 by 25 screen nothing is drawn
          if (row < 25 && col < 80) {
            Cell cell = frame.at(row, col);
            std::string glyph;
            append_utf8(glyph, cell.ch == ' ' ? U' ' : cp437_to_unicode(cell.ch));
            std::string sgr = sgr_colours(cell.attr);
            // The foreground code has two digits here, but a bright background has three, so the
            // second number is read to the end of the string.
            expected = VtCell{glyph, std::stoi(sgr.substr(0, 2)), std::stoi(sgr.substr(3))};
          }
          ASSERT_EQ(vt.at(row, col), expected) << row << "," << col;
        }
      }
      // On a terminal smaller than the screen the cursor stops at the edge: row 24 on a 10-row
      // terminal is expected at row 9.
      EXPECT_EQ(vt.cursor_row(), std::min(frame.cursor_row, shape.rows - 1));
      EXPECT_EQ(vt.cursor_col(), std::min(frame.cursor_col, shape.cols - 1));
    }
  }
}

}  // namespace
}  // namespace trevask
