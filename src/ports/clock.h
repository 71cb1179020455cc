// Every wait of the program goes through a Clock, so that tests can run the
// five-second error pauses and the lock time-outs in no time.
#pragma once

#include <cstdint>
#include <string>

namespace trevask {

// The host's local date and time, as the log header prints it.
struct LocalTime {
  int year = 1980;  // full year, e.g. 1995
  int month = 1;    // 1 to 12
  int day = 1;      // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Returns after `milliseconds` (at once for zero or less).
  virtual void delay(int milliseconds) = 0;
  virtual LocalTime local_time() = 0;
  // A count of microseconds that only goes forward, for timing a piece of
  // work (never the hour of the day).
  virtual int64_t steady_microseconds() = 0;
  // Returns once the file at `host_path` is gone (deleted or renamed) or
  // after `milliseconds`, whichever comes first: the milliseconds waited.
  // A clock that cannot watch for that waits the whole time.
  virtual int delay_until_gone(const std::string& /*host_path*/, int milliseconds) {
    delay(milliseconds);
    return milliseconds > 0 ? milliseconds : 0;
  }
};

// The host clock: sleeps for real (libfaketime can speed it up).
class HostClock : public Clock {
 public:
  void delay(int milliseconds) override;
  LocalTime local_time() override;
  int64_t steady_microseconds() override;
  // Told of the removal by inotify on the file's directory; where the host
  // cannot tell (no inotify, a directory it cannot watch), the whole time.
  int delay_until_gone(const std::string& host_path, int milliseconds) override;
};

}  // namespace trevask
