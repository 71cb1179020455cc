/*
 * Interprets a child's byte stream as a small terminal would and applies it to a CaptureGrid.
 * child_output feeds the bytes through a state machine whose state outlives the call, so a
 * sequence split between two calls is still understood. Text and UTF-8 go through ground, control
 * characters through control, and finished control sequences through csi. The grid stays attached
 * to the model for the life of the sink, and redraw flushes the model at intervals, when the child
 * is idle and at the end.
 */
#include "ui/capture_sink.h"

#include <algorithm>

#include "ui/cp437.h"

namespace trevask {
namespace {

constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kCancel = 0x18;
constexpr uint8_t kSubstitute = 0x1A;
constexpr uint8_t kDelete = 0x7F;
constexpr uint8_t kUnknown = '?';
// Parameter bytes beyond this are dropped while the sequence runs on to its final byte, which
// bounds params_.
constexpr size_t kMaxParams = 64;
// Often enough that a long-running child's progress stays visible, seldom
// enough that drawing costs the child nothing worth measuring.
constexpr int64_t kRedrawIntervalUs = 50'000;

bool is_intermediate(uint8_t byte) {
  return byte >= 0x20 && byte <= 0x2F;
}
bool is_final(uint8_t byte) {
  return byte >= 0x40 && byte <= 0x7E;
}

}  // namespace

CaptureSink::CaptureSink(KitModel& model, int handle, Clock& clock)
    : model_(model), handle_(handle), clock_(clock), last_redraw_us_(clock.steady_microseconds()) {
  const Layer* w = model_.find(handle_);
  // A window without an interior gets no grid: child_output then drops everything, and the size
  // reported is 80 by 25.
  if (w == nullptr || w->width() <= 0 || w->height() <= 0) {
    handle_ = 0;
    return;
  }
  grid_.emplace(*w);
  model_.attach_capture(&*grid_, handle_);
}

CaptureSink::~CaptureSink() {
  // The grid dies with this object and the model was given its address, so the last output is
  // synced while the grid is attached, and only then is it detached.
  if (grid_) {
    model_.sync_capture();
    model_.detach_capture();
  }
  redraw();
}

void CaptureSink::child_output(std::string_view bytes) {
  if (!grid_) return;
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto byte = static_cast<uint8_t>(bytes[i]);
    // A pending UTF-8 sequence has to go through feed, because a plain letter there means the
    // sequence was cut short and a question mark is due first.
    if (state_ == State::ground && utf8_pending_ == 0) {
      // Plain text, the bulk of most output, without the state machine.
      while (byte >= 0x20 && byte < 0x7F) {
        grid_->write(byte);
        if (++i == bytes.size()) break;
        byte = static_cast<uint8_t>(bytes[i]);
      }
      if (i == bytes.size()) break;
    }
    feed(byte);
  }
  if (clock_.steady_microseconds() - last_redraw_us_ >= kRedrawIntervalUs) redraw();
}

void CaptureSink::idle() {
  redraw();
}

void CaptureSink::redraw() {
  model_.flush();
  last_redraw_us_ = clock_.steady_microseconds();
}

void CaptureSink::feed(uint8_t byte) {
  switch (state_) {
    case State::ground:
      ground(byte);
      return;
    case State::escape:
    case State::escape_tail:
    case State::csi:
      // An escape inside a sequence drops it and begins a new one; the two cancelling codes drop
      // it and return to plain text.
      if (byte == kEscape) {
        state_ = State::escape;
      } else if (byte == kCancel || byte == kSubstitute) {
        state_ = State::ground;
      } else if (byte < 0x20) {
        control(byte);  // terminals act on controls inside a sequence
      } else if (state_ == State::csi) {
        if (is_final(byte)) {
          csi(byte);
          state_ = State::ground;
        } else if (byte >= 0x20 && byte < 0x40) {
          if (params_.size() < kMaxParams) params_ += static_cast<char>(byte);
        } else {
          state_ = State::ground;
        }
      } else if (state_ == State::escape && byte == '[') {
        params_.clear();
        state_ = State::csi;
      } else if (state_ == State::escape &&
                 (byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_')) {
        state_ = State::text_string;
      } else if (is_intermediate(byte)) {
        state_ = State::escape_tail;
      } else {
        state_ = State::ground;  // the last byte of a short sequence
      }
      return;
    case State::text_string:
      if (byte == '\a' || byte == kCancel || byte == kSubstitute) state_ = State::ground;
      if (byte == kEscape) state_ = State::text_string_escape;
      return;
    case State::text_string_escape:
      if (byte == '\\') {
        state_ = State::ground;
      } else {
        // The escape did not end the string but began a new sequence, so this byte is fed again as
        // that sequence's second byte.
        state_ = State::escape;
        feed(byte);
      }
      return;
  }
}

void CaptureSink::ground(uint8_t byte) {
  if (utf8_pending_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      // Each continuation byte adds six bits: E2 94 80 starts at 2, becomes 0x94 and then 0x2500,
      // which is written as 0xC4.
      code_point_ = (code_point_ << 6) | (byte & 0x3F);
      if (--utf8_pending_ == 0) {
        if (code_point_ >= 0x80 && code_point_ < 0xA0) return;  // C1 controls
        int ch = unicode_to_cp437(code_point_);
        grid_->write(ch < 0 ? kUnknown : static_cast<uint8_t>(ch));
      }
      return;
    }
    // The byte that broke the sequence is not lost: after the question mark it is handled below
    // like any other.
    utf8_pending_ = 0;
    grid_->write(kUnknown);  // a sequence cut short
  }
  if (byte == kEscape) {
    state_ = State::escape;
  } else if (byte < 0x20) {
    control(byte);
  } else if (byte == kDelete) {
    // Not shown by a terminal either.
  } else if (byte < 0x80) {
    grid_->write(byte);
  } else if (byte >= 0xC2 && byte <= 0xDF) {
    utf8_pending_ = 1;
    code_point_ = byte & 0x1F;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    utf8_pending_ = 2;
    code_point_ = byte & 0x0F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    utf8_pending_ = 3;
    code_point_ = byte & 0x07;
  } else {
    grid_->write(kUnknown);
  }
}

void CaptureSink::control(uint8_t byte) {
  switch (byte) {
    case '\r':
      grid_->carriage_return();
      break;
    case '\n':
    case '\v':
    case '\f':
      grid_->line_feed();
      break;
    case '\b':
      grid_->backspace();
      break;
    case '\t':
      grid_->tab();
      break;
    case '\a':
      model_.bell();
      break;
    default:
      break;
  }
}

void CaptureSink::erase_in_line(int mode) {
  CaptureGrid& g = *grid_;
  switch (mode) {
    case 0:
      g.erase(g.row(), g.col(), g.columns() - 1);
      break;
    case 1:
      g.erase(g.row(), 0, g.col());
      break;
    case 2:
      g.erase(g.row(), 0, g.columns() - 1);
      break;
  }
}

void CaptureSink::erase_in_display(int mode) {
  CaptureGrid& g = *grid_;
  // Mode 0 clears from the cursor on and mode 1 up to it, with the cursor's own line left to
  // erase_in_line; 2 and 3 both clear every row.
  int from = mode == 0 ? g.row() + 1 : 0;
  int to = mode == 1 ? g.row() - 1 : g.rows() - 1;
  if (mode == 0 || mode == 1) erase_in_line(mode);
  if (mode > 3) return;
  for (int row = from; row <= to; ++row) g.erase(row, 0, g.columns() - 1);
}

// Gives parameter `index`, counted from 0, or `fallback` when it is absent or has no digits. For
// "5;10" index 1 gives 10; for ";7" index 0 gives the fallback. Values stop at 9999, so a long run
// of digits cannot overflow.
int CaptureSink::param(size_t index, int fallback) const {
  size_t start = 0;
  for (size_t i = 0; i < index; ++i) {
    start = params_.find(';', start);
    if (start == std::string::npos) return fallback;
    ++start;
  }
  int value = 0;
  bool any = false;
  for (size_t i = start; i < params_.size() && params_[i] >= '0' && params_[i] <= '9'; ++i) {
    value = std::min(value * 10 + (params_[i] - '0'), 9999);
    any = true;
  }
  return any ? value : fallback;
}

void CaptureSink::csi(uint8_t final_byte) {
  if (!params_.empty() &&
      (params_[0] == '?' || params_[0] == '>' || params_[0] == '<' || params_[0] == '=')) {
    return;  // private modes: nothing to draw
  }
  if (std::any_of(params_.begin(), params_.end(),
                  [](char c) { return is_intermediate(static_cast<uint8_t>(c)); })) {
    return;
  }
  CaptureGrid& g = *grid_;
  // A count of 0 acts as 1, as it does on terminals.
  int count = std::max(param(0, 1), 1);
  switch (final_byte) {
    case 'K':
      erase_in_line(param(0, 0));
      break;
    case 'J':
      erase_in_display(param(0, 0));
      break;
    case 'X':
      g.erase(g.row(), g.col(), g.col() + count - 1);
      break;
    case 'G':
    case '`':
      g.move_to(g.row(), count - 1);
      break;
    case 'C':
    case 'a':
      g.move_to(g.row(), g.col() + count);
      break;
    case 'D':
      g.move_to(g.row(), g.col() - count);
      break;
    case 'A':
      g.move_to(g.row() - count, g.col());
      break;
    case 'B':
    case 'e':
      g.move_to(g.row() + count, g.col());
      break;
    case 'd':
      g.move_to(count - 1, g.col());
      break;
    case 'H':
    case 'f':
      // Sequences count rows and columns from 1, the grid from 0.
      g.move_to(std::max(param(0, 1), 1) - 1, std::max(param(1, 1), 1) - 1);
      break;
    default:
      break;  // colours and the rest: consumed
  }
}

}  // namespace trevask
