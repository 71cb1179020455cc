// The local terminal: where the screen is drawn and the operator types.
#pragma once

#include <memory>
#include <string_view>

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

class LocalTerminal : public TerminalOutput {
 public:
  // Standard output when it is a terminal, else /dev/tty when it opens;
  // null when there is neither (the program then runs headless).
  static std::unique_ptr<LocalTerminal> open();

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
