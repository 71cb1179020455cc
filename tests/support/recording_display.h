// The one screen reader of the tests: a display that keeps what the kit
// hands it, every frame and every screen line ever shown, so that messages a
// window clears again can still be checked.
#pragma once

#include <cstdio>
#include <new>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ui/window_kit.h"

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
  // `keep_frames`: whole frames too, not only their lines (a long run with
  // many redraws keeps only the lines).
  explicit RecordingDisplay(bool keep_frames = true) : keep_frames_(keep_frames) {}

  void clear() override { ++clears; }
  void show(const Framebuffer& frame) override {
    if (memory_runs_out) throw std::bad_alloc();
    if (keep_frames_) frames.push_back(frame);
    for (int row = 0; row < Framebuffer::kRows; ++row) lines_.insert(frame.text(row));
  }
  void bell() override { ++bells; }
  bool utf8() const override { return utf8_console; }
  bool utf8_console = false;

  // Whether any screen line shown so far held `text`.
  bool seen(std::string_view text) const {
    for (const auto& line : lines_) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  void forget() {
    lines_.clear();
    frames.clear();
  }

  // Every frame shown throws std::bad_alloc, as drawing does when memory
  // has run out.
  bool memory_runs_out = false;
  int clears = 0;
  int bells = 0;
  std::vector<Framebuffer> frames;

 private:
  bool keep_frames_;
  std::set<std::string> lines_;
};

}  // namespace trevask::testing
