// The captured rectangle while a child runs, with the cursor rules of the
// capture. Its lines form a ring, so that a scroll costs one line however
// fast the child writes; the window gets the result when the screen is
// redrawn.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/kit_model.h"

namespace trevask {

class CaptureGrid {
 public:
  // Takes the window's interior, its cursor and its text attribute.
  explicit CaptureGrid(const Layer& window);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  int row() const { return row_; }
  int col() const { return col_; }

  // Puts `ch` at the cursor; past the right column the cursor goes to the
  // next line, below the bottom row the rectangle scrolls.
  void write(uint8_t ch);
  // Below the bottom row: scroll, and the cursor to the bottom row's left column.
  void line_feed();
  void carriage_return() { col_ = 0; }
  void backspace();
  void tab();
  void move_to(int row, int col);
  // Blanks columns [from, to] of `row`.
  void erase(int row, int from, int to);

  // Hands the cells that changed, and the cursor, to the window.
  void store(KitModel& model, Layer& window);

 private:
  Cell& at(int row, int col) {
    int line = top_ + row;  // both below rows_: no division on the hot path
    if (line >= rows_) line -= rows_;
    return cells_[static_cast<size_t>(line) * columns_ + col];
  }
  void scroll();

  int rows_;
  int columns_;
  Cell blank_;
  std::vector<Cell> cells_;
  int top_ = 0;  // the ring's line shown first
  int row_ = 0;
  int col_ = 0;
};

}  // namespace trevask
