// Reading the screen model as a person reads a terminal.
#pragma once

#include <string>
#include <vector>

#include "ui/window_kit.h"

namespace trevask::testing {

// The lines of a rectangle, blanks at the end of each dropped.
inline std::vector<std::string> rect_lines(const WindowKit& kit, const Rect& in) {
  std::vector<std::string> lines;
  for (int row = in.top; row <= in.bottom; ++row) {
    std::string line = kit.screen().text(row, in.left, in.right);
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  return lines;
}

// The lines of a window's interior.
inline std::vector<std::string> window_lines(const WindowKit& kit, int handle) {
  return rect_lines(kit, kit.interior(handle));
}

}  // namespace trevask::testing
