/*
 * Keeps a child's output in a grid of its own, filled from the window at construction and written
 * back by store. Writes, line feeds, tabs and moves wrap, scroll or clamp to keep the cursor
 * inside the grid, and at() relies on that because it has no range check.
 */
#include "ui/capture_grid.h"

#include <algorithm>

namespace trevask {
namespace {

constexpr int kTabWidth = 8;

}  // namespace

CaptureGrid::CaptureGrid(const Layer& window)
    : rows_(std::max(window.height(), 1)),
      columns_(std::max(window.width(), 1)),
      blank_{' ', window.text_attr},
      cells_(static_cast<size_t>(rows_) * columns_, blank_) {
  Rect in = window.interior();
  for (int r = 0; r < window.height(); ++r) {
    for (int c = 0; c < window.width(); ++c) {
      at(r, c) = window.cells[window.index(in.top + r, in.left + c)];
    }
  }
  row_ = window.row;
  col_ = std::clamp(window.col, 0, columns_ - 1);
  // A print that ended in a line end left the cursor below the last line.
  if (row_ >= rows_) {
    scroll();
    row_ = rows_ - 1;
    col_ = 0;
  }
}

void CaptureGrid::write(uint8_t ch) {
  at(row_, col_) = Cell{ch, blank_.attr};
  if (++col_ >= columns_) {
    col_ = 0;
    line_feed();
  }
}

void CaptureGrid::line_feed() {
  if (++row_ < rows_) return;
  scroll();
  row_ = rows_ - 1;
  col_ = 0;
}

void CaptureGrid::backspace() {
  if (col_ > 0) --col_;
}

void CaptureGrid::tab() {
  // Goes to the next multiple of 8, so column 3 gives 8 and 8 gives 16, but not past the last
  // column.
  col_ = std::min((col_ / kTabWidth + 1) * kTabWidth, columns_ - 1);
}

void CaptureGrid::move_to(int row, int col) {
  row_ = std::clamp(row, 0, rows_ - 1);
  col_ = std::clamp(col, 0, columns_ - 1);
}

void CaptureGrid::erase(int row, int from, int to) {
  if (row < 0 || row >= rows_) return;
  from = std::max(from, 0);
  to = std::min(to, columns_ - 1);
  for (int c = from; c <= to; ++c) at(row, c) = blank_;
}

void CaptureGrid::scroll() {
  std::fill_n(&at(0, 0), columns_, blank_);
  top_ = (top_ + 1) % rows_;
}

void CaptureGrid::store(KitModel& model, Layer& window) {
  Rect in = window.interior();
  int rows = std::min(rows_, window.height());
  int columns = std::min(columns_, window.width());
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const Cell& cell = at(r, c);
      if (window.at(in.top + r, in.left + c) != cell)
        model.put(window, in.top + r, in.left + c, cell);
    }
  }
  window.row = row_;
  window.col = col_;
}

}  // namespace trevask
