/*
 * Writes text into a window's cells and moves the window's cursor the way a simple terminal does.
 * The cursor counts from 0 inside the frame while KitModel::put takes screen coordinates, so each
 * printed character adds the rectangle's corner plus 1. Scrolling and clearing change the layer's
 * cells directly and then call refresh to bring them to the screen. Titles and footers go on the
 * frame lines and leave the cursor alone.
 */
#include "ui/kit_text.h"

#include <algorithm>
#include <string>

namespace trevask {
namespace {

constexpr char kBell = '\a';
constexpr char kBackspace = '\b';
constexpr char kTab = '\t';
constexpr char kLineFeed = '\n';
constexpr char kReturn = '\r';
constexpr int kTabWidth = 8;

bool is_line_end(char ch) {
  return ch == kLineFeed || ch == kReturn;
}

void next_line(Layer& w) {
  w.col = 0;
  ++w.row;
}

// The scroll is put off until something is written, so that a text ending
// in a line end does not leave an empty last line behind it.
void scroll_if_past_end(KitModel& model, Layer& w) {
  if (w.row < w.height()) return;
  scroll_interior(model, w);
  w.row = w.height() - 1;
}

}  // namespace

void scroll_interior(KitModel& model, Layer& w) {
  Rect in = w.interior();
  int width = w.width();
  // Rows are copied from the top down, so a row is read before it is overwritten.
  for (int row = in.top; row < in.bottom; ++row) {
    std::copy_n(&w.at(row + 1, in.left), width, &w.at(row, in.left));
  }
  std::fill_n(&w.at(in.bottom, in.left), width, Cell{' ', w.text_attr});
  model.refresh(w, in);
}

void print_text(KitModel& model, Layer& w, std::string_view text) {
  // Without an interior, the first character would land on the frame.
  if (w.width() <= 0 || w.height() <= 0) return;
  for (char ch : text) {
    // The bell is handled before the pending scroll, so sounding it does not move the text.
    if (ch == kBell) {
      model.bell();
      continue;
    }
    scroll_if_past_end(model, w);
    switch (ch) {
      case kLineFeed:
        next_line(w);
        break;
      case kReturn:
        w.col = 0;
        break;
      case kTab:
        // The cursor goes to the next multiple of 8 without blanking what it passes: column 3
        // becomes 8, and 8 becomes 16, which in a window 12 wide means the next line.
        w.col = (w.col / kTabWidth + 1) * kTabWidth;
        if (w.col >= w.width()) next_line(w);
        break;
      case kBackspace:
        // The cursor steps back without erasing and stops at the left edge.
        if (w.col > 0) --w.col;
        break;
      default:
        model.put(w, w.rect.top + 1 + w.row, w.rect.left + 1 + w.col,
                  Cell{static_cast<uint8_t>(ch), w.text_attr});
        if (++w.col >= w.width()) next_line(w);
        break;
    }
  }
}

// Leading line ends are printed first to reach the right line, then the text up to the next line
// end is centred. Later lines start at the left edge.
void write_centred_text(KitModel& model, Layer& w, std::string_view text) {
  size_t start = 0;
  while (start < text.size() && is_line_end(text[start])) ++start;
  print_text(model, w, text.substr(0, start));
  size_t end = start;
  while (end < text.size() && !is_line_end(text[end])) ++end;
  std::string_view stretch = text.substr(start, end - start);
  if (!stretch.empty() && w.width() > 0 && w.height() > 0) {
    scroll_if_past_end(model, w);
    // Ten characters in a width of 40 start at column 15; a text wider than the window starts at 0
    // and wraps.
    w.col = std::max(0, (w.width() - static_cast<int>(stretch.size())) / 2);
  }
  print_text(model, w, text.substr(start));
}

void clear_interior(KitModel& model, Layer& w) {
  Rect in = w.interior();
  for (int row = in.top; row <= in.bottom; ++row) {
    std::fill_n(&w.at(row, in.left), w.width(), Cell{' ', w.text_attr});
  }
  model.refresh(w, in);
  w.row = 0;
  w.col = 0;
}

void draw_title(KitModel& model, Layer& w, std::string_view title, TitlePlace place, uint8_t attr) {
  int width = w.width();
  int length = static_cast<int>(title.size());
  if (length > width) return;
  int top = w.rect.top;
  // The line is redrawn first so that a shorter title leaves nothing of a longer one.
  for (int col = w.rect.left + 1; col < w.rect.right; ++col) {
    model.put(w, top, col, Cell{0xC4, w.frame_attr});
  }
  int start = w.rect.left + 1 + (place == TitlePlace::centre ? (width - length) / 2 : 0);
  for (int i = 0; i < length; ++i) {
    model.put(w, top, start + i, Cell{static_cast<uint8_t>(title[i]), attr});
  }
}

void draw_footer(KitModel& model, Layer& w, std::string_view text, uint8_t attr) {
  // A blank either side keeps the text off the corners' line.
  const int room = w.width() - 2;
  if (room <= 3 || text.empty()) return;
  std::string shown(text);
  if (static_cast<int>(shown.size()) > room) {
    // In a width of 20, room is 18: a text of 30 keeps its last 15 characters after the dots, and
    // the two blanks then fill the line.
    shown = "..." + shown.substr(shown.size() - static_cast<std::size_t>(room - 3));
  }
  shown = " " + shown + " ";
  const int length = static_cast<int>(shown.size());
  const int start = w.rect.left + 1 + (w.width() - length) / 2;
  for (int i = 0; i < length; ++i) {
    model.put(w, w.rect.bottom, start + i, Cell{static_cast<uint8_t>(shown[i]), attr});
  }
}

}  // namespace trevask
