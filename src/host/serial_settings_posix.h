// A terminal line's settings and modem lines: saved when Trevask opens the
// line, set to the line format (or only to raw bytes where the BBS set the
// format), put back as they were on close.
#pragma once

#include <termios.h>

#include "ports/line.h"

namespace trevask::line_posix {

class SerialSettings {
 public:
  // Saves the settings of terminal `fd`; false when it is no terminal.
  bool save(int fd);
  // Raw bytes in `format`, CTS flow control, XON/XOFF both ways, and DTR and
  // RTS raised. False when the device refuses the format or the speed.
  bool apply(int fd, const LineFormat& format) const;
  // Raw bytes in the format the BBS set: no echo, no line editing, no
  // signal keys and no CR/LF mapping, so that what the caller sends is not
  // echoed back or taken for an interrupt; speed, character size, parity and
  // XON/XOFF stay as they were.
  bool apply_raw_bytes(int fd) const;
  // Everything as save() found it.
  void restore(int fd) const;

 private:
  termios saved_{};
  long saved_any_speed_ = 0;  // a speed termios has no name for
  int modem_lines_ = 0;
  bool has_modem_lines_ = false;  // pseudo-terminals have none
};

}  // namespace trevask::line_posix
