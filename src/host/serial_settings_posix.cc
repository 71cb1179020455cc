/*
 * Takes a terminal line from its saved state to a working one and back. The termios settings, a
 * speed without a termios name and the modem lines are separate calls, and each is saved and
 * restored by its own. save() must succeed first, because the other methods start from what it
 * stored.
 */
#include "host/serial_settings_posix.h"

#include <sys/ioctl.h>

#include "host/line_posix.h"

namespace trevask::line_posix {
namespace {

// The speeds that termios names; any other goes through set_any_speed.
speed_t speed_constant(long speed) {
  switch (speed) {
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 1800:
      return B1800;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      // B0 serves as "no name for this speed"; apply() tests for it and does not set it as a
      // speed.
      return B0;
  }
}

}  // namespace

bool SerialSettings::save(int fd) {
  if (tcgetattr(fd, &saved_) != 0) return false;
  saved_any_speed_ = any_speed(fd);
  has_modem_lines_ = ioctl(fd, TIOCMGET, &modem_lines_) == 0;
  return true;
}

bool SerialSettings::apply(int fd, const LineFormat& format) const {
  termios t = saved_;
  cfmakeraw(&t);
  // The size bits are one field, so they are cleared first: CS7 added over CS8 would still read as
  // CS8.
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
  t.c_cflag |= CREAD | CLOCAL | CRTSCTS | (format.data_bits == 7 ? CS7 : CS8);
  if (format.parity != 'N') t.c_cflag |= PARENB | (format.parity == 'O' ? PARODD : 0);
  if (format.stop_bits == 2) t.c_cflag |= CSTOPB;
  t.c_iflag |= IXON | IXOFF;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  const speed_t named = speed_constant(format.speed);
  if (named != B0) cfsetspeed(&t, named);
  if (tcsetattr(fd, TCSANOW, &t) != 0) return false;
  // This comes after tcsetattr, whose settings still carry the saved speed and would undo it.
  if (named == B0 && !set_any_speed(fd, format.speed)) return false;
  if (has_modem_lines_) {
    const int raise = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd, TIOCMBIS, &raise);
  }
  return true;
}

bool SerialSettings::apply_raw_bytes(int fd) const {
  termios t = saved_;
  cfmakeraw(&t);
  // cfmakeraw also forces eight bits without parity, so the saved control flags go back in.
  t.c_cflag = saved_.c_cflag;
  t.c_iflag |= saved_.c_iflag & (IXON | IXOFF);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return tcsetattr(fd, TCSANOW, &t) == 0;
}

void SerialSettings::restore(int fd) const {
  tcsetattr(fd, TCSANOW, &saved_);
  if (saved_any_speed_ != 0) set_any_speed(fd, saved_any_speed_);
  if (has_modem_lines_) ioctl(fd, TIOCMSET, &modem_lines_);
}

}  // namespace trevask::line_posix
