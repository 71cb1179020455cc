/*
 * Sleeps, tells the time and waits for a file to vanish. Both waits carry on after an ordinary
 * signal but end early once stop_signal() is nonzero. The wait for a file watches its directory
 * through inotify, times itself by the monotonic clock, and falls back to the plain sleep when no
 * watch can be set.
 */
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "host/stop_signals.h"
#include "ports/clock.h"

namespace trevask {

void HostClock::delay(int milliseconds) {
  if (milliseconds <= 0) return;
  struct timespec wanted;
  wanted.tv_sec = milliseconds / 1000;
  // nanosleep refuses a nanosecond part of a full second or more, so 1500 ms becomes 1 s and
  // 500000000 ns.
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

int HostClock::delay_until_gone(const std::string& host_path, int milliseconds) {
  if (milliseconds <= 0) return 0;
  const int64_t start = steady_microseconds();
  auto waited = [&] { return static_cast<int>((steady_microseconds() - start) / 1000); };
  // "/a/b" is cut into "/a" and "b", "/b" into "/" and "b", and a bare "b" is looked for in ".".
  const std::size_t slash = host_path.rfind('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : host_path.substr(0, slash);
  const std::string name = host_path.substr(slash == std::string::npos ? 0 : slash + 1);
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0 ||
      inotify_add_watch(watch, dir.c_str(), IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR) < 0) {
    if (watch >= 0) close(watch);
    delay(milliseconds);
    return milliseconds;
  }
  // Gone already, between the caller's look and the watch.
  struct stat st;
  // Must follow the watch: an earlier removal shows here, a later one arrives as an event.
  bool gone = lstat(host_path.c_str(), &st) != 0 && errno == ENOENT;
  alignas(inotify_event) char events[4096];
  while (!gone) {
    // Worked out anew each round, so events for other files don't lengthen the wait: 500 asked and
    // 200 spent leaves 300.
    const int left = milliseconds - waited();
    if (left <= 0) break;
    pollfd ready{watch, POLLIN, 0};
    const int result = poll(&ready, 1, left);
    // A signal cuts the wait short only when it asked the program to stop.
    if (result < 0 && errno == EINTR && stop_signal() == 0) continue;
    if (result <= 0) break;
    const ssize_t got = read(watch, events, sizeof events);
    for (ssize_t at = 0; got > 0 && at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      // Events about the directory itself carry no name and have len 0.
      if (event->len > 0 && name == event->name) gone = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  close(watch);
  return waited();
}

}  // namespace trevask
