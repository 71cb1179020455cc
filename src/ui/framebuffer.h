// The 80 by 25 colour text screen: cells of a code page 437 character and a
// CGA attribute byte. Pure data with value equality, so that tests read cells
// and the renderer diffs frames.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace trevask {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

class Framebuffer {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  Cell& at(int row, int col) { return cells_[row * kCols + col]; }
  const Cell& at(int row, int col) const { return cells_[row * kCols + col]; }

  // The characters of one row (cols [left, right]) as raw code page 437 bytes.
  std::string text(int row, int left = 0, int right = kCols - 1) const;

  int cursor_row = 0;
  int cursor_col = 0;

  bool operator==(const Framebuffer&) const = default;

 private:
  std::array<Cell, kRows * kCols> cells_{};
};

}  // namespace trevask
