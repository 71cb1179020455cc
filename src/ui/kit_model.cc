/*
 * Keeps a stack of framed rectangles and composes them over a blank background into one screen. A
 * write goes into the layer's own cells first and reaches the composed screen where no open window
 * above covers it, so close can rebuild the picture from the stored cells. Releasing a layer sets
 * its handle to 0 and leaves a picture that gives up cells as the layers beneath are written. The
 * display and the capture are both served through screen(), which brings in captured output before
 * it places the cursor.
 */
#include "ui/kit_model.h"

#include <algorithm>

#include "ui/capture_grid.h"

namespace trevask {
namespace {

constexpr uint8_t kBoxTopLeft = 0xDA;
constexpr uint8_t kBoxTopRight = 0xBF;
constexpr uint8_t kBoxBottomLeft = 0xC0;
constexpr uint8_t kBoxBottomRight = 0xD9;
constexpr uint8_t kBoxHorizontal = 0xC4;
constexpr uint8_t kBoxVertical = 0xB3;

// These bounds are what allow the unchecked indexing of the screen later on. Two rows by two
// columns is the smallest rectangle accepted: it has four distinct corners and an interior of
// width and height 0.
bool fits_screen(const Rect& r) {
  return r.top >= 0 && r.left >= 0 && r.bottom < Framebuffer::kRows &&
         r.right < Framebuffer::kCols && r.bottom > r.top && r.right > r.left;
}

// Fills the layer's cells, which must already have their full size; the screen is untouched until
// a refresh. Corners are tested first because a corner is also on the top or bottom line.
void draw_frame(Layer& layer) {
  const Rect& r = layer.rect;
  for (int row = r.top; row <= r.bottom; ++row) {
    for (int col = r.left; col <= r.right; ++col) {
      uint8_t ch = ' ';
      uint8_t attr = layer.text_attr;
      bool top = row == r.top, bottom = row == r.bottom;
      bool left = col == r.left, right = col == r.right;
      if (top || bottom || left || right) {
        attr = layer.frame_attr;
        if (top && left)
          ch = kBoxTopLeft;
        else if (top && right)
          ch = kBoxTopRight;
        else if (bottom && left)
          ch = kBoxBottomLeft;
        else if (bottom && right)
          ch = kBoxBottomRight;
        else if (top || bottom)
          ch = kBoxHorizontal;
        else
          ch = kBoxVertical;
      }
      layer.at(row, col) = Cell{ch, attr};
    }
  }
}

}  // namespace

void KitModel::start() {
  layers_.clear();
  background_ = Framebuffer{};
  screen_ = background_;
}

// Handles count up and start() does not reset them, so a handle kept from before a restart does
// not find a newer window.
int KitModel::open(Rect rect, uint8_t frame_attr, uint8_t text_attr) {
  if (!fits_screen(rect)) return 0;
  auto layer = std::make_unique<Layer>();
  layer->handle = next_handle_++;
  layer->rect = rect;
  layer->frame_attr = frame_attr;
  layer->text_attr = text_attr;
  // The frame is counted too: a rectangle from 0,0 to 24,79 has 25 * 80 = 2000 cells.
  size_t size = static_cast<size_t>(rect.bottom - rect.top + 1) * (rect.right - rect.left + 1);
  layer->cells.resize(size);
  layer->alive.assign(size, 1);
  draw_frame(*layer);
  // The reference outlives the move, since the stack takes over the pointer and the layer itself
  // stays where it is.
  Layer& added = *layer;
  layers_.push_back(std::move(layer));
  refresh(added, rect);
  return added.handle;
}

Layer* KitModel::find(int handle) {
  // Released layers all carry handle 0, so a search for 0 would return one of them.
  if (handle <= 0) return nullptr;
  for (auto& layer : layers_) {
    if (layer->handle == handle) return layer.get();
  }
  return nullptr;
}

int KitModel::active() const {
  for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
    if ((*it)->handle != 0) return (*it)->handle;
  }
  return 0;
}

void KitModel::close(int handle) {
  Layer* closing = find(handle);
  if (closing == nullptr) return;
  size_t pos = position(*closing);
  // Closing puts back what lay beneath the whole rectangle, so released
  // images that lay on top of it there go with it.
  for (size_t above = pos + 1; above < layers_.size(); ++above) {
    Layer& image = *layers_[above];
    if (image.handle != 0) continue;
    for (int r = closing->rect.top; r <= closing->rect.bottom; ++r) {
      for (int c = closing->rect.left; c <= closing->rect.right; ++c) {
        if (image.contains(r, c)) image.alive[image.index(r, c)] = 0;
      }
    }
  }
  layers_.erase(layers_.begin() + static_cast<std::ptrdiff_t>(pos));
  // This has to follow the erase: removing an image lower in the stack would shift the position
  // found above.
  drop_vanished_images();
  recompose();
}

// Nothing is redrawn, so the window stays visible, but find and active pass over it from now on.
void KitModel::release(int handle) {
  Layer* layer = find(handle);
  if (layer != nullptr) layer->handle = 0;
}

void KitModel::put(Layer& layer, int row, int col, Cell cell) {
  if (!layer.contains(row, col)) return;
  layer.at(row, col) = cell;
  show_cell(position(layer), row, col);
}

void KitModel::refresh(Layer& layer, Rect area) {
  area.top = std::max(area.top, layer.rect.top);
  area.left = std::max(area.left, layer.rect.left);
  area.bottom = std::min(area.bottom, layer.rect.bottom);
  area.right = std::min(area.right, layer.rect.right);
  size_t pos = position(layer);
  // With nothing above, there is no cover to test and no image to wear away, so the cells are
  // copied straight.
  bool on_top = pos + 1 == layers_.size();
  for (int r = area.top; r <= area.bottom; ++r) {
    for (int c = area.left; c <= area.right; ++c) {
      if (on_top) {
        screen_.at(r, c) = layer.at(r, c);
      } else {
        show_cell(pos, r, c);
      }
    }
  }
}

void KitModel::attach_capture(CaptureGrid* grid, int handle) {
  capture_ = grid;
  capture_handle_ = handle;
}

void KitModel::sync_capture() {
  if (capture_ == nullptr) return;
  // Once the capturing window is closed or released, find gives null and nothing is stored.
  if (Layer* layer = find(capture_handle_); layer != nullptr) capture_->store(*this, *layer);
}

const Framebuffer& KitModel::screen() {
  sync_capture();
  if (Layer* layer = find(active()); layer != nullptr) {
    // The cursor may stand one line past the end: in a window of height 3, row 3 is shown on row
    // 2.
    int row = std::clamp(layer->row, 0, std::max(layer->height() - 1, 0));
    int col = std::clamp(layer->col, 0, std::max(layer->width() - 1, 0));
    screen_.cursor_row = layer->rect.top + 1 + row;
    screen_.cursor_col = layer->rect.left + 1 + col;
  }
  return screen_;
}

void KitModel::flush() {
  if (display_ != nullptr) display_->show(screen());
}

void KitModel::bell() {
  if (display_ != nullptr) display_->bell();
}

size_t KitModel::position(const Layer& layer) const {
  for (size_t pos = 0; pos < layers_.size(); ++pos) {
    if (layers_[pos].get() == &layer) return pos;
  }
  // A layer that is not in the stack gets a position past the end, which show_cell ignores.
  return layers_.size();
}

void KitModel::show_cell(size_t pos, int row, int col) {
  if (pos >= layers_.size()) return;
  bool covered = false;
  for (size_t above = pos + 1; above < layers_.size(); ++above) {
    Layer& other = *layers_[above];
    if (!other.contains(row, col)) continue;
    if (other.handle == 0) {
      other.alive[other.index(row, col)] = 0;
    } else {
      covered = true;
    }
  }
  // A covered cell is still kept in its layer and appears when recompose runs after the cover has
  // closed.
  if (!covered) screen_.at(row, col) = layers_[pos]->at(row, col);
}

void KitModel::recompose() {
  // Copying the background would also overwrite the cursor, so it is carried across.
  int cursor_row = screen_.cursor_row, cursor_col = screen_.cursor_col;
  screen_ = background_;
  screen_.cursor_row = cursor_row;
  screen_.cursor_col = cursor_col;
  for (const auto& layer : layers_) {
    const Rect& r = layer->rect;
    for (int row = r.top; row <= r.bottom; ++row) {
      for (int col = r.left; col <= r.right; ++col) {
        int i = layer->index(row, col);
        // A dead cell of an image is skipped, which lets the layers painted before it show
        // through.
        if (layer->handle != 0 || layer->alive[i]) screen_.at(row, col) = layer->cells[i];
      }
    }
  }
}

void KitModel::drop_vanished_images() {
  std::erase_if(layers_, [](const std::unique_ptr<Layer>& layer) {
    return layer->handle == 0 &&
           std::none_of(layer->alive.begin(), layer->alive.end(), [](uint8_t a) { return a; });
  });
}

}  // namespace trevask
