// Shows the screen model on the local terminal, sending only what changed.
#pragma once

#include <memory>
#include <optional>

#include "ports/terminal.h"
#include "ui/ansi_renderer.h"
#include "ui/window_kit.h"

namespace trevask {

class TerminalDisplay : public Display {
 public:
  explicit TerminalDisplay(TerminalOutput& terminal) : terminal_(terminal) {}

  void clear() override;
  void show(const Framebuffer& frame) override;
  void bell() override;
  bool utf8() const override { return terminal_.utf8(); }
  // At the program's end: colours reset and the cursor on the line below the
  // screen, so that the shell's prompt leaves the windows standing. Nothing
  // when the screen was never drawn (the early exits print to the console).
  void finish() override;

 private:
  TerminalOutput& terminal_;
  std::optional<Framebuffer> shown_;  // what the terminal holds, when known
  TerminalShape shape_;
  bool drawn_ = false;
};

// The local screen of one run: the terminal when there is one, else nothing
// (headless).
class LocalScreen {
 public:
  explicit LocalScreen(const ConsolePlan& plan);
  // For the window kit: null when headless.
  Display* display() { return display_.get(); }
  // For the child's keyboard: -1 when headless.
  int keyboard_fd() const { return terminal_ ? terminal_->keyboard_fd() : -1; }
  // At the program's end; nothing when headless.
  void finish();

 private:
  std::unique_ptr<LocalTerminal> terminal_;
  std::unique_ptr<TerminalDisplay> display_;
};

}  // namespace trevask
