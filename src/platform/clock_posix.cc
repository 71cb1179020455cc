#include <time.h>

#include <cerrno>

#include "platform/clock.h"
#include "platform/stop_signals.h"

namespace trevask {

void HostClock::delay(int milliseconds) {
  if (milliseconds <= 0) return;
  struct timespec wanted;
  wanted.tv_sec = milliseconds / 1000;
  wanted.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  struct timespec left;
  // A signal cuts the sleep short; the rest is still owed, unless the
  // signal asked the program to stop.
  while (nanosleep(&wanted, &left) != 0 && errno == EINTR && stop_signal() == 0) wanted = left;
}

LocalTime HostClock::local_time() {
  time_t now = time(nullptr);
  struct tm parts {};
  localtime_r(&now, &parts);
  LocalTime local;
  local.year = parts.tm_year + 1900;
  local.month = parts.tm_mon + 1;
  local.day = parts.tm_mday;
  local.hour = parts.tm_hour;
  local.minute = parts.tm_min;
  local.second = parts.tm_sec;
  return local;
}

int64_t HostClock::steady_microseconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

}  // namespace trevask
