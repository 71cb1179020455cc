/*
 * Compares two frames cell by cell and writes escape sequences and characters for the cells that
 * differ. render_frame walks the part of the frame that fits the terminal, and for each cell to
 * send calls the Writer's move_to, set_attr and put in that order. The Writer remembers where the
 * cursor stands and which attribute is set, so a run of neighbours in one colour costs only its
 * characters after the first.
 */
#include "ui/ansi_renderer.h"

#include <algorithm>
#include <array>

#include "ui/cp437.h"

namespace trevask {
namespace {

// CGA numbers its colours blue-green-red, ANSI red-green-blue.
constexpr std::array<int, 8> kCgaToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// Bit 3 picks the bright range: 0x0C has colour 4, which maps to 1 and gives 91, bright red.
int foreground_code(uint8_t attr) {
  int colour = kCgaToAnsi[attr & 0x07];
  return ((attr & 0x08) != 0 ? 90 : 30) + colour;
}

// Bit 7 is read as a bright background, not as blinking.
int background_code(uint8_t attr) {
  int colour = kCgaToAnsi[(attr >> 4) & 0x07];
  return ((attr & 0x80) != 0 ? 100 : 40) + colour;
}

class Writer {
 public:
  Writer(std::string& out, const TerminalShape& shape) : out_(out), shape_(shape) {}

  void move_to(int row, int col) {
    if (row == row_ && col == col_) return;
    if (row == row_ && col_ >= 0 && col > col_) {
      int gap = col - col_;
      out_ += "\x1b[";
      // A gap of one needs no number, since one is the sequence's default.
      if (gap > 1) out_ += std::to_string(gap);
      out_ += 'C';
    } else {
      out_ += "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(col + 1) + 'H';
    }
    row_ = row;
    col_ = col;
  }

  void set_attr(uint8_t attr) {
    if (attr_ == attr) return;
    std::string params;
    if (attr_ < 0) {
      params = "0;" + sgr_colours(attr);
    } else {
      // Each attribute bit shows up in one of the two codes, so attributes that differ leave
      // `params` non-empty; an empty list would reset the colours. Going from 0x07 to 0x17 sends
      // just "44".
      auto old = static_cast<uint8_t>(attr_);
      if (foreground_code(old) != foreground_code(attr))
        params = std::to_string(foreground_code(attr));
      if (background_code(old) != background_code(attr)) {
        if (!params.empty()) params += ';';
        params += std::to_string(background_code(attr));
      }
    }
    out_ += "\x1b[" + params + 'm';
    attr_ = attr;
  }

  void put(uint8_t ch) {
    if (shape_.utf8) {
      append_utf8(out_, cp437_to_unicode(ch));
    } else {
      out_ += cp437_to_ascii(ch);
    }
    // At the last column the terminal's cursor waits to wrap: where it then
    // stands differs between terminals, so the next cell moves explicitly.
    if (++col_ >= shape_.columns) row_ = -1;
  }

 private:
  std::string& out_;
  const TerminalShape& shape_;
  int row_ = -1;  // unknown
  int col_ = -1;
  int attr_ = -1;  // unknown
};

}  // namespace

std::string sgr_colours(uint8_t attr) {
  return std::to_string(foreground_code(attr)) + ';' + std::to_string(background_code(attr));
}

std::string render_frame(const Framebuffer* previous, const Framebuffer& next,
                         const TerminalShape& shape) {
  std::string out;
  Writer writer(out, shape);
  int rows = std::min(shape.rows, Framebuffer::kRows);
  int cols = std::min(shape.columns, Framebuffer::kCols);
  bool changed = false;
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      const Cell& cell = next.at(row, col);
      if (previous != nullptr && previous->at(row, col) == cell) continue;
      writer.move_to(row, col);
      writer.set_attr(cell.attr);
      writer.put(cell.ch);
      changed = true;
    }
  }
  bool cursor_moved = previous == nullptr || previous->cursor_row != next.cursor_row ||
                      previous->cursor_col != next.cursor_col;
  if ((changed || cursor_moved) && rows > 0 && cols > 0) {
    // A cursor outside the visible part goes to its nearest edge.
    int row = std::clamp(next.cursor_row, 0, rows - 1);
    int col = std::clamp(next.cursor_col, 0, cols - 1);
    writer.move_to(row, col);
  }
  return out;
}

}  // namespace trevask
