/*
 * Reads part of a row back as raw bytes, with columns clipped to the screen and other rows giving
 * nothing.
 */
#include "ui/framebuffer.h"

#include <algorithm>

namespace trevask {

std::string Framebuffer::text(int row, int left, int right) const {
  std::string out;
  if (row < 0 || row >= kRows) return out;
  left = std::max(left, 0);
  right = std::min(right, kCols - 1);
  for (int col = left; col <= right; ++col) out += static_cast<char>(at(row, col).ch);
  return out;
}

}  // namespace trevask
