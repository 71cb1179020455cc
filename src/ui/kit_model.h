// The kit's picture of the screen: a background and a stack of layers (open
// windows and the images of released ones), each keeping its own cells, so
// that closing a window shows the windows beneath as they now stand.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/framebuffer.h"
#include "ui/window_kit.h"

namespace trevask {

class CaptureGrid;

struct Layer {
  int handle = 0;  // 0 once released: only the image is left
  Rect rect;
  uint8_t frame_attr = 0x07;
  uint8_t text_attr = 0x07;
  std::vector<Cell> cells;     // the whole rectangle, frame included
  std::vector<uint8_t> alive;  // a released image loses cells as they are drawn over
  // Cursor in the interior; row == height() means it has passed the last line.
  int row = 0;
  int col = 0;

  int width() const { return rect.right - rect.left - 1; }
  int height() const { return rect.bottom - rect.top - 1; }
  bool contains(int r, int c) const {
    return r >= rect.top && r <= rect.bottom && c >= rect.left && c <= rect.right;
  }
  int index(int r, int c) const {
    return (r - rect.top) * (rect.right - rect.left + 1) + (c - rect.left);
  }
  Cell& at(int r, int c) { return cells[index(r, c)]; }
  // The interior in screen coordinates.
  Rect interior() const { return {rect.top + 1, rect.left + 1, rect.bottom - 1, rect.right - 1}; }
};

class KitModel {
 public:
  explicit KitModel(Display* display) : display_(display) {}

  // Blank background in light grey on black, no layers, cursor home.
  void start();
  // A new layer on top, frame and blank interior drawn; its handle, or 0
  // when the rectangle does not fit the screen.
  int open(Rect rect, uint8_t frame_attr, uint8_t text_attr);
  void close(int handle);
  void release(int handle);
  // An open window, or null.
  Layer* find(int handle);
  int active() const;

  // Writes a cell of `layer`: kept in it, shown where no open window lies
  // above, and drawn over any released image above it.
  void put(Layer& layer, int row, int col, Cell cell);
  // The same for an area whose cells were changed in the layer directly.
  void refresh(Layer& layer, Rect area);

  // While a child's output is captured, what it wrote since the last look
  // is brought into its window whenever the screen is read.
  void attach_capture(CaptureGrid* grid, int handle);
  void detach_capture() { capture_ = nullptr; }
  void sync_capture();

  // The composed screen, its cursor at the active window's cursor.
  const Framebuffer& screen();
  // Hands the screen to the display, if there is one.
  void flush();
  void bell();

 private:
  size_t position(const Layer& layer) const;
  void show_cell(size_t pos, int row, int col);
  void recompose();
  void drop_vanished_images();

  Display* display_;
  Framebuffer background_;
  Framebuffer screen_;
  std::vector<std::unique_ptr<Layer>> layers_;  // bottom first
  int next_handle_ = 1;
  CaptureGrid* capture_ = nullptr;
  int capture_handle_ = 0;
};

}  // namespace trevask
