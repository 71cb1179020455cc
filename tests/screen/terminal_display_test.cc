/*
 * Checks what the terminal display sends over a whole session: a clear and full drawing at the
 * start, small differences after that, a redraw when the size changes, and a tidy cursor at the
 * end. A fake terminal collects the bytes, and where their effect matters they are replayed into
 * VtScreen. The kit calls the display by itself as windows open and print, so most tests empty the
 * collected bytes first to look at a single step.
 */
#include "ui/terminal_display.h"

#include <gtest/gtest.h>

#include <string>

#include "screen/vt_screen.h"
#include "support/fake_clock.h"

namespace trevask {
namespace {

// The size fields are public so that a test can resize the terminal between two calls; the display
// learns of it only through rows() and columns().
class FakeTerminal : public TerminalOutput {
 public:
  void write(std::string_view bytes) override {
    written += bytes;
    ++writes;
  }
  int rows() const override { return rows_; }
  int columns() const override { return columns_; }
  bool utf8() const override { return utf8_; }
  void hold_keyboard() override { keyboard_held = true; }
  void release_keyboard() override { keyboard_held = false; }

  // Returns the bytes since the last take and leaves the store empty, so consecutive steps can be
  // judged apart.
  std::string take() { return std::exchange(written, std::string()); }

  std::string written;
  int writes = 0;
  int rows_ = 25;
  int columns_ = 80;
  bool utf8_ = true;
  bool keyboard_held = false;
};

TEST(TerminalDisplay, StartClearsThenDrawsTheWholeScreenOnce) {
  FakeTerminal terminal;
  TerminalDisplay display(terminal);
  testing::FakeClock clock;
  WindowKit kit(clock, &display);
  kit.start();
  std::string sent = terminal.take();
  // rfind with position 0 can match only at the start, which makes this a test for a prefix.
  ASSERT_EQ(sent.rfind("\x1b[0m\x1b[2J\x1b[H", 0), 0u) << "cleared first, no alternate screen";
  EXPECT_EQ(sent.find("\x1b[?1049h"), std::string::npos);
  testing::VtScreen vt(25, 80);
  vt.apply(sent);
  EXPECT_EQ(vt.faults(), 0);
  EXPECT_EQ(vt.at(24, 79), (testing::VtCell{" ", 37, 40})) << "painted in light grey on black";

  // A window, then a print: each sends about what changed, never the screen.
  int handle = kit.open({1, 0, 4, 29}, 0x1B, 0x1E);
  std::string window = terminal.take();
  // The model terminal carries over from step to step. Each piece has to be applied in order,
  // since it holds only the differences.
  vt.apply(window);
  // The screen has 2000 cells, so a full redraw could not fit in 600 bytes.
  EXPECT_LT(window.size(), 600u);
  kit.print(handle, "Trevask");
  std::string text = terminal.take();
  vt.apply(text);
  EXPECT_LT(text.size(), 40u);
  EXPECT_EQ(vt.at(2, 1), (testing::VtCell{"T", 93, 44}));
  EXPECT_EQ(vt.at(1, 0).glyph, "┌");
  EXPECT_EQ(vt.at(1, 0).fg, 96);
  kit.print(handle, "");
  EXPECT_EQ(terminal.take(), "") << "nothing changed, nothing sent";
}

TEST(TerminalDisplay, ResizedTerminalIsRedrawnWhole) {
  FakeTerminal terminal;
  TerminalDisplay display(terminal);
  Framebuffer frame;
  frame.at(0, 0) = Cell{'x', 0x4F};
  display.show(frame);
  terminal.take();
  terminal.rows_ = 30;
  terminal.columns_ = 100;
  // The frame is the same as before, so only the new size can cause the output checked below.
  display.show(frame);
  std::string sent = terminal.take();
  EXPECT_EQ(sent.rfind("\x1b[0m\x1b[2J", 0), 0u);
  testing::VtScreen vt(30, 100);
  vt.apply(sent);
  EXPECT_EQ(vt.at(0, 0), (testing::VtCell{"x", 97, 41}));
  EXPECT_EQ(vt.at(24, 79), (testing::VtCell{" ", 37, 40}));
  EXPECT_EQ(vt.at(25, 0), testing::VtCell{}) << "below the screen stays the terminal's own";
}

TEST(TerminalDisplay, FinishLeavesTheCursorBelowTheWindows) {
  // Window rows count from 0 and terminal rows from 1. On 40 rows the cursor goes to row 26, just
  // below the 25-line screen. On 25 rows it takes the last row, which is cleared only if a window
  // covers it, as window row 24 does. On 20 rows the windows reach past the bottom, so the last
  // visible row is cleared.
  struct Case {
    int rows;
    int last_window_row;  // the lowest row a window covers
    const char* sent;
  } cases[] = {
      {40, 24, "\x1b[0m\x1b[26;1H"},
      {25, 23, "\x1b[0m\x1b[25;1H"},         // the blank last row takes the prompt
      {25, 24, "\x1b[0m\x1b[25;1H\x1b[2K"},  // the last row is cleared, nothing scrolls
      {20, 23, "\x1b[0m\x1b[20;1H\x1b[2K"},
  };
  for (const Case& c : cases) {
    FakeTerminal terminal;
    terminal.rows_ = c.rows;
    TerminalDisplay display(terminal);
    testing::FakeClock clock;
    WindowKit kit(clock, &display);
    kit.start();
    EXPECT_TRUE(terminal.keyboard_held);
    kit.open(Rect{c.last_window_row - 10, 0, c.last_window_row, 79}, 0x0A, 0x0B);
    // Drops what start and open have sent, so that `written` holds only the bytes from finish.
    terminal.take();
    display.finish();
    EXPECT_EQ(terminal.written, c.sent) << c.rows << " " << c.last_window_row;
    EXPECT_FALSE(terminal.keyboard_held);
  }
}

TEST(TerminalDisplay, FinishWithoutAScreenLeavesTheConsoleAlone) {
  FakeTerminal terminal;
  TerminalDisplay display(terminal);
  // Nothing was shown, so there is no cursor to place and not even a colour reset is sent.
  display.finish();
  EXPECT_EQ(terminal.written, "");
}

TEST(TerminalDisplay, BellIsTheTerminalBell) {
  FakeTerminal terminal;
  TerminalDisplay display(terminal);
  display.bell();
  EXPECT_EQ(terminal.written, "\a");
}

}  // namespace
}  // namespace trevask
