// Our text-window kit: framed windows on the 80 by 25 screen model, drawn on
// the local terminal through a Display.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "ports/clock.h"
#include "ports/process.h"
#include "ui/framebuffer.h"

namespace trevask {

// Where the screen model is shown: the local terminal, or nothing (headless).
class Display {
 public:
  virtual ~Display() = default;
  // Screen start-up: the terminal is cleared and its cursor put home, so
  // nothing drawn before counts as shown.
  virtual void clear() {}
  // Draws the frame; implementations send only what changed.
  virtual void show(const Framebuffer& frame) = 0;
  // The speaker tone.
  virtual void bell() = 0;
  // The program ends: leave the terminal so that the windows stay visible.
  virtual void finish() {}
  // Whether the console reads UTF-8: our texts' UTF-8 names are then shown
  // as such.
  virtual bool utf8() const { return false; }
};

// A rectangle, frame included: rows and columns counted from 0.
struct Rect {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
};

enum class TitlePlace { left, centre };

class WindowKit {
 public:
  // `display` may be null: the model is kept all the same.
  WindowKit(Clock& clock, Display* display);
  ~WindowKit();
  WindowKit(const WindowKit&) = delete;
  WindowKit& operator=(const WindowKit&) = delete;

  // Screen start-up: the whole screen blank in light grey on black, cursor
  // home; the kit takes it as its background.
  void start();

  // Opens a single-line framed window on top of all others, its interior
  // blank in `text_attr`, cursor at the interior's top-left; it becomes the
  // active window. Returns its handle (> 0), or 0 when it does not fit.
  int open(Rect rect, uint8_t frame_attr, uint8_t text_attr);
  void set_title(int handle, std::string_view title, TitlePlace place, uint8_t attr);
  // A text in the bottom frame line, centred; one longer than the frame
  // keeps its end (where a path's file and the reason stand) after "...".
  void set_footer(int handle, std::string_view text, uint8_t attr);
  void write_centred(int handle, std::string_view text);
  void print(int handle, std::string_view text);
  void clear(int handle);
  void close(int handle);
  void release(int handle);

  // The tone, and a pause that gives a person at the screen time to read:
  // both only where the screen is shown. Every other wait is delay().
  void sound(int divisor, int ticks);
  void reader_pause(int milliseconds);
  void delay(int milliseconds);
  // Whether the screen is shown anywhere (false: headless).
  bool shown() const;
  void suspend();
  void resume();

  int active() const;
  // The window's interior (frame excluded); zero rect for an unknown handle.
  Rect interior(int handle) const;
  const Framebuffer& screen() const;

  // Capture of a child's console into the active window's interior, in its
  // text attribute, from its cursor on. Ends when the sink is destroyed (the
  // window's cursor then stands where the child left it).
  std::unique_ptr<ConsoleSink> start_capture();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The capture bracket around one child program: start capture into the
// active window, suspend the kit, run, resume, stop capture. Returns what
// `run` returns.
int run_captured(WindowKit& kit, const std::function<int(ConsoleSink*)>& run);

}  // namespace trevask
