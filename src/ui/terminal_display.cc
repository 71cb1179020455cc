#include "ui/terminal_display.h"

#include <string>

namespace trevask {
namespace {

constexpr const char* kResetAndClear = "\x1b[0m\x1b[2J\x1b[H";

bool blank_row(const Framebuffer& frame, int row) {
  for (int col = 0; col < Framebuffer::kCols; ++col) {
    if (frame.at(row, col) != Cell{}) return false;
  }
  return true;
}

}  // namespace

void TerminalDisplay::clear() {
  terminal_.hold_keyboard();
  terminal_.write(kResetAndClear);
  shown_.reset();
  drawn_ = true;
}

void TerminalDisplay::show(const Framebuffer& frame) {
  TerminalShape shape{terminal_.rows(), terminal_.columns(), terminal_.utf8()};
  std::string out;
  if (shape.rows != shape_.rows || shape.columns != shape_.columns) {
    // A resized terminal has reflowed or lost what it showed.
    if (shown_) out = kResetAndClear;
    shown_.reset();
  }
  shape_ = shape;
  out += render_frame(shown_ ? &*shown_ : nullptr, frame, shape);
  if (!out.empty()) terminal_.write(out);
  shown_ = frame;
  drawn_ = true;
}

void TerminalDisplay::bell() {
  terminal_.write("\a");
}

void TerminalDisplay::finish() {
  if (!drawn_) return;
  drawn_ = false;
  int rows = terminal_.rows();
  if (rows > Framebuffer::kRows) {
    terminal_.write("\x1b[0m\x1b[" + std::to_string(Framebuffer::kRows + 1) + ";1H");
  } else if (shown_ && blank_row(*shown_, rows - 1)) {
    // The shell's prompt goes on the blank last line: nothing moves.
    terminal_.write("\x1b[0m\x1b[" + std::to_string(rows) + ";1H");
  } else {
    // The last line holds a window (LOCK_LINES T, or a short terminal): a
    // line end would scroll every window up a row, so the prompt gets that
    // line instead, cleared.
    terminal_.write("\x1b[0m\x1b[" + std::to_string(rows) + ";1H\x1b[2K");
  }
  terminal_.release_keyboard();
}

LocalScreen::LocalScreen(const ConsolePlan& plan) : terminal_(LocalTerminal::open(plan)) {
  if (terminal_) display_ = std::make_unique<TerminalDisplay>(*terminal_);
}

void LocalScreen::finish() {
  if (display_) display_->finish();
}

}  // namespace trevask
