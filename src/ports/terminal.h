// The local terminal: where the screen is drawn and the operator types.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "ports/line.h"

namespace trevask {

// The output side, as the screen's display needs it.
class TerminalOutput {
 public:
  virtual ~TerminalOutput() = default;
  virtual void write(std::string_view bytes) = 0;
  // The current size; 25 by 80 when the terminal does not say.
  virtual int rows() const = 0;
  virtual int columns() const = 0;
  // Whether the locale's character set is UTF-8.
  virtual bool utf8() const = 0;
  // While the windows are up, keys typed at the console are not echoed over
  // them, and the terminal is put back as it was if the program is stopped.
  virtual void hold_keyboard() {}
  virtual void release_keyboard() {}
};

// What decides where the local screen goes.
struct ConsolePlan {
  // TREVASK_CONSOLE: the terminal device of the local screen, or "none" (or
  // empty) for none; null when it is not set.
  const char* console = nullptr;
  // The caller's line as the command line names it, when it does.
  std::optional<LineEntry> caller_line;
};

class LocalTerminal : public TerminalOutput {
 public:
  // The console `plan.console` names, when set. Else standard output when it
  // is a terminal, else /dev/tty when it opens; but never the caller's line,
  // and nothing of our own standard handles when the caller is on them.
  // Null when there is no console (the program then runs headless).
  static std::unique_ptr<LocalTerminal> open(const ConsolePlan& plan);

  struct Opened {
    int output_fd;
    int keyboard_fd;
    int owned_fd;  // /dev/tty when it was opened here, else -1
    bool utf8;
  };
  explicit LocalTerminal(const Opened& opened);
  ~LocalTerminal() override;
  LocalTerminal(const LocalTerminal&) = delete;
  LocalTerminal& operator=(const LocalTerminal&) = delete;

  void write(std::string_view bytes) override;
  int rows() const override;
  int columns() const override;
  bool utf8() const override { return utf8_; }
  // Where the operator's keystrokes come from; -1 when nothing can be read.
  int keyboard_fd() const { return keyboard_fd_; }
  void hold_keyboard() override;
  void release_keyboard() override;

 private:
  int output_fd_;
  int keyboard_fd_;
  int owned_fd_;
  bool utf8_;
};

}  // namespace trevask
