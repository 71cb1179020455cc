/*
 * Checks where the program's fixed windows open, how large their interiors are and which colours
 * they use. A table of expected layouts is compared with what open_window draws for base rows 0, 1
 * and 2; the rows in it are offsets that the base is added to, while columns stay fixed. Titles go
 * through set_window_title, which takes placement and colour from the window's id. Tests that draw
 * build a fresh kit without a display for each case, since the framebuffer alone is read.
 */
#include "ui/windows.h"

#include <gtest/gtest.h>

#include "support/fake_clock.h"
#include "support/recording_display.h"

namespace trevask {
namespace {

struct WindowCase {
  WindowId id;
  const char* name;
  // Offsets are inclusive and count the frame, so the interior is 2 smaller each way: rows 4 to 11
  // are 8 rows with 6 inside.
  int top_offset, left, bottom_offset, right;
  int interior_rows, interior_cols;
  uint8_t frame, text;
};

const WindowCase kWindows[] = {
    {WindowId::title, "title", 0, 0, 3, 29, 2, 28, 0x1B, 0x1E},
    {WindowId::processing, "processing", 4, 0, 11, 79, 6, 78, 0x0A, 0x0B},
    {WindowId::online_user, "online user", 12, 0, 22, 79, 9, 78, 0x0A, 0x0B},
    {WindowId::archiver, "archiver", 7, 1, 18, 78, 10, 76, 0x02, 0x03},
    {WindowId::transfer, "transfer", 6, 1, 19, 78, 12, 76, 0x0A, 0x0B},
    {WindowId::clean_up, "clean-up", 12, 9, 14, 69, 1, 59, 0x0A, 0x0B},
    {WindowId::error, "error", 10, 9, 13, 69, 2, 59, 0x4F, 0x4F},
};

TEST(Windows, OpenWhereTheTableSaysForEveryBaseRow) {
  for (int base : {0, 1, 2}) {
    for (const WindowCase& w : kWindows) {
      SCOPED_TRACE(std::string(w.name) + " base " + std::to_string(base));
      testing::FakeClock clock;
      // A new kit for each case keeps the surroundings blank, which the checks just outside the
      // corners depend on.
      WindowKit kit(clock, nullptr);
      kit.start();
      int handle = open_window(kit, w.id, base);
      ASSERT_GT(handle, 0);
      const Framebuffer& s = kit.screen();
      int top = base + w.top_offset, bottom = base + w.bottom_offset;
      EXPECT_EQ(s.at(top, w.left), (Cell{0xDA, w.frame}));
      EXPECT_EQ(s.at(bottom, w.right), (Cell{0xD9, w.frame}));
      EXPECT_EQ(s.at(top + 1, w.left + 1), (Cell{' ', w.text}));
      // The title window at base 0 starts in row 0 and has no row above it to read.
      if (top > 0) {
        EXPECT_EQ(s.at(top - 1, w.left), (Cell{' ', 0x07}));
      }
      // The online user window at base 2 ends in row 24, the last one, so there is nothing below.
      if (bottom < 24) {
        EXPECT_EQ(s.at(bottom + 1, w.right), (Cell{' ', 0x07}));
      }
      Rect in = kit.interior(handle);
      EXPECT_EQ(in.bottom - in.top + 1, w.interior_rows);
      EXPECT_EQ(in.right - in.left + 1, w.interior_cols);
    }
  }
}

TEST(Windows, BaseRowDecidesWhichRowsStayBlank) {
  struct Case {
    int base;
    int first_row;  // of the title window
    int last_row;   // of the online user window
  } cases[] = {{0, 0, 22}, {1, 1, 23}, {2, 2, 24}};
  // The two windows span 23 of the 25 rows, so two rows are left over: both at the bottom for base
  // 0, one at each end for base 1, both at the top for base 2.
  for (const Case& c : cases) {
    EXPECT_EQ(window_rect(WindowId::title, c.base).top, c.first_row) << c.base;
    EXPECT_EQ(window_rect(WindowId::online_user, c.base).bottom, c.last_row) << c.base;
  }
}

TEST(Windows, TitlesUseEachWindowsPlacementAndColour) {
  struct Case {
    WindowId id;
    const char* title;
    int start_col;
    uint8_t attr;
  } cases[] = {
      {WindowId::processing, " Processing File:  COMPLETE ", 1, 0x0F},
      {WindowId::online_user, " Online User Display ", 1, 0x0F},
      {WindowId::transfer, " Transferring Files:  Protocol Z ", 2, 0x0F},
      // 1 + (76 - 28) / 2 = 25 columns after the corner at column 1
      {WindowId::archiver, " BBS Advertisment Insertion ", 26, 0x07},
      {WindowId::archiver, " Commenting Archive ", 30, 0x07},
  };
  for (const Case& c : cases) {
    testing::FakeClock clock;
    WindowKit kit(clock, nullptr);
    kit.start();
    int handle = open_window(kit, c.id, 1);
    set_window_title(kit, handle, c.id, c.title);
    int row = window_rect(c.id, 1).top;
    std::string title = c.title;
    EXPECT_EQ(kit.screen().text(row, c.start_col, c.start_col + title.size() - 1), title);
    EXPECT_EQ(kit.screen().at(row, c.start_col).attr, c.attr) << title;
    // The cell before the title must still be frame, which rules out a title that began further
    // left.
    EXPECT_EQ(kit.screen().at(row, c.start_col - 1).attr, window_spec(c.id).frame_attr) << title;
  }
}

}  // namespace
}  // namespace trevask
