// Any speed on a serial line, also one without a termios constant (900,
// 14400...): the kernel's own termios2 interface, kept in a file of its own
// because its header cannot sit beside <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "host/line_posix.h"

namespace trevask::line_posix {

bool set_any_speed(int fd, long speed) {
  struct termios2 settings;
  if (ioctl(fd, TCGETS2, &settings) != 0) return false;
  settings.c_cflag &= ~CBAUD;
  settings.c_cflag |= BOTHER;
  settings.c_cflag &= ~(CBAUD << IBSHIFT);  // input speed follows the output speed
  settings.c_ispeed = static_cast<speed_t>(speed);
  settings.c_ospeed = static_cast<speed_t>(speed);
  return ioctl(fd, TCSETS2, &settings) == 0;
}

long any_speed(int fd) {
  struct termios2 settings;
  if (ioctl(fd, TCGETS2, &settings) != 0 || (settings.c_cflag & CBAUD) != BOTHER) return 0;
  return static_cast<long>(settings.c_ospeed);
}

}  // namespace trevask::line_posix
