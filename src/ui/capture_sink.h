// Draws a child program's terminal output into a window's interior, as a
// terminal of that size would show it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ports/clock.h"
#include "ports/process.h"
#include "ui/capture_grid.h"
#include "ui/kit_model.h"

namespace trevask {

class CaptureSink : public ConsoleSink {
 public:
  // `handle` 0 (no window open): the output is consumed and not shown.
  // `clock` spaces the redraws.
  CaptureSink(KitModel& model, int handle, Clock& clock);
  ~CaptureSink() override;
  CaptureSink(const CaptureSink&) = delete;
  CaptureSink& operator=(const CaptureSink&) = delete;

  void child_output(std::string_view bytes) override;
  void idle() override;
  int columns() const override { return grid_ ? grid_->columns() : 80; }
  int rows() const override { return grid_ ? grid_->rows() : 25; }

 private:
  enum class State { ground, escape, escape_tail, csi, text_string, text_string_escape };

  void feed(uint8_t byte);
  void ground(uint8_t byte);
  void control(uint8_t byte);
  void csi(uint8_t final_byte);
  void erase_in_line(int mode);
  void erase_in_display(int mode);
  int param(size_t index, int fallback) const;
  // The window and the terminal brought up to date (reading the screen
  // brings in the captured output).
  void redraw();

  KitModel& model_;
  int handle_;
  Clock& clock_;
  std::optional<CaptureGrid> grid_;

  State state_ = State::ground;
  std::string params_;  // parameter and intermediate bytes of a control sequence
  char32_t code_point_ = 0;
  int utf8_pending_ = 0;

  int64_t last_redraw_us_;
};

}  // namespace trevask
