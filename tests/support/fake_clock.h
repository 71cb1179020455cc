// A clock for tests: delays advance a counter instead of sleeping, and a hook
// lets a test act at a given moment (another node freeing a lock, say).
#pragma once

#include <functional>
#include <vector>

#include "ports/clock.h"

namespace trevask::testing {

class FakeClock : public Clock {
 public:
  void delay(int milliseconds) override {
    if (milliseconds > 0) elapsed_ms += milliseconds;
    delays.push_back(milliseconds);
    if (on_delay) on_delay(elapsed_ms);
  }
  LocalTime local_time() override { return now; }
  int64_t steady_microseconds() override { return elapsed_ms * 1000 + working_us; }

  long long elapsed_ms = 0;
  std::vector<int> delays;
  LocalTime now{1995, 7, 4, 14, 3, 22};
  // Called after each delay with the total elapsed time.
  std::function<void(long long)> on_delay;
  // Time that passes while the program works rather than waits (a slow
  // drive's copy, say): tests advance it themselves.
  long long working_us = 0;
};

}  // namespace trevask::testing
