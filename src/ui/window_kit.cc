#include "ui/window_kit.h"

#include "ui/capture_sink.h"
#include "ui/cp437.h"
#include "ui/kit_model.h"
#include "ui/kit_text.h"

namespace trevask {
namespace {

// The BIOS clock ticks 18.2 times a second.
constexpr int kTickTenthsOfMs = 10000 * 10 / 182;

}  // namespace

struct WindowKit::State {
  State(Clock& clock_in, Display* display) : clock(clock_in), model(display), display(display) {}
  // A text of ours as the screen's cells hold it.
  std::string cells(std::string_view text) const {
    return screen_text(text, display != nullptr && display->utf8());
  }
  Clock& clock;
  KitModel model;
  Display* display;
};

WindowKit::WindowKit(Clock& clock, Display* display)
    : state_(std::make_unique<State>(clock, display)) {}

WindowKit::~WindowKit() = default;

void WindowKit::start() {
  if (state_->display != nullptr) state_->display->clear();
  state_->model.start();
  state_->model.flush();
}

int WindowKit::open(Rect rect, uint8_t frame_attr, uint8_t text_attr) {
  int handle = state_->model.open(rect, frame_attr, text_attr);
  if (handle != 0) state_->model.flush();
  return handle;
}

void WindowKit::set_title(int handle, std::string_view title, TitlePlace place, uint8_t attr) {
  if (Layer* w = state_->model.find(handle)) {
    draw_title(state_->model, *w, state_->cells(title), place, attr);
    state_->model.flush();
  }
}

void WindowKit::set_footer(int handle, std::string_view text, uint8_t attr) {
  if (Layer* w = state_->model.find(handle)) {
    draw_footer(state_->model, *w, state_->cells(text), attr);
    state_->model.flush();
  }
}

void WindowKit::write_centred(int handle, std::string_view text) {
  if (Layer* w = state_->model.find(handle)) {
    write_centred_text(state_->model, *w, state_->cells(text));
    state_->model.flush();
  }
}

void WindowKit::print(int handle, std::string_view text) {
  if (Layer* w = state_->model.find(handle)) {
    print_text(state_->model, *w, state_->cells(text));
    state_->model.flush();
  }
}

void WindowKit::clear(int handle) {
  if (Layer* w = state_->model.find(handle)) {
    clear_interior(state_->model, *w);
    state_->model.flush();
  }
}

void WindowKit::close(int handle) {
  if (state_->model.find(handle) == nullptr) return;
  state_->model.close(handle);
  state_->model.flush();
}

void WindowKit::release(int handle) {
  state_->model.release(handle);
}

// The tone lasts as long as it was asked to: the caller's pauses are timed
// from its end.
void WindowKit::sound(int /*divisor*/, int ticks) {
  if (!shown()) return;
  state_->model.bell();
  if (ticks > 0) state_->clock.delay(ticks * kTickTenthsOfMs / 10);
}

void WindowKit::reader_pause(int milliseconds) {
  if (shown()) state_->clock.delay(milliseconds);
}

bool WindowKit::shown() const {
  return state_->display != nullptr;
}

void WindowKit::delay(int milliseconds) {
  state_->clock.delay(milliseconds);
}

// A child's own terminal is the capture, so the kit holds nothing that it
// would have to give back: the screen is brought up to date before the
// child starts and after it ends.
void WindowKit::suspend() {
  state_->model.flush();
}

void WindowKit::resume() {
  state_->model.flush();
}

int WindowKit::active() const {
  return state_->model.active();
}

Rect WindowKit::interior(int handle) const {
  Layer* w = state_->model.find(handle);
  return w == nullptr ? Rect{} : w->interior();
}

const Framebuffer& WindowKit::screen() const {
  return state_->model.screen();
}

std::unique_ptr<ConsoleSink> WindowKit::start_capture() {
  return std::make_unique<CaptureSink>(state_->model, state_->model.active(), state_->clock);
}

int run_captured(WindowKit& kit, const std::function<int(ConsoleSink*)>& run) {
  std::unique_ptr<ConsoleSink> capture = kit.start_capture();
  kit.suspend();
  int result = run(capture.get());
  kit.resume();
  capture.reset();
  return result;
}

}  // namespace trevask
