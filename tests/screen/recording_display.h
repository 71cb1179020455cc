// A display that keeps what the kit hands it, for tests.
#pragma once

#include <cstdio>
#include <ostream>
#include <vector>

#include "screen/window_kit.h"

namespace trevask {

// Cells in failure messages as character and attribute in hexadecimal.
inline void PrintTo(const Cell& cell, std::ostream* os) {
  char text[16];
  std::snprintf(text, sizeof text, "{%02X %02X}", cell.ch, cell.attr);
  *os << text;
}

}  // namespace trevask

namespace trevask::testing {

class RecordingDisplay : public Display {
 public:
  void clear() override { ++clears; }
  void show(const Framebuffer& frame) override { frames.push_back(frame); }
  void bell() override { ++bells; }

  int clears = 0;
  int bells = 0;
  std::vector<Framebuffer> frames;
};

}  // namespace trevask::testing
