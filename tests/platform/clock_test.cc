#include "platform/clock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

namespace trevask {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

long long elapsed_ms(steady_clock::time_point since) {
  return std::chrono::duration_cast<milliseconds>(steady_clock::now() - since).count();
}

TEST(HostClockTest, DelayWaitsAtLeastTheTimeAsked) {
  HostClock clock;
  auto start = steady_clock::now();
  clock.delay(40);
  EXPECT_GE(elapsed_ms(start), 40);

  start = steady_clock::now();
  clock.delay(0);
  clock.delay(-500);
  EXPECT_LT(elapsed_ms(start), 20);
}

void ignore_signal(int) {}

TEST(HostClockTest, ASignalDoesNotCutTheDelayShort) {
  struct sigaction action {};
  action.sa_handler = ignore_signal;
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
  itimerval timer{};
  timer.it_value.tv_usec = 20000;  // fires once, 20 ms into the delay
  ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);

  auto start = steady_clock::now();
  HostClock().delay(100);
  EXPECT_GE(elapsed_ms(start), 100);
  sigaction(SIGALRM, &previous, nullptr);
}

TEST(HostClockTest, LocalTimeIsTheCalendarDateAndTimeOfNow) {
  // In UTC the local time can be worked out independently from the system
  // clock's calendar.
  const char* old_tz = std::getenv("TZ");
  std::string saved = old_tz ? old_tz : "";
  setenv("TZ", "UTC0", 1);
  tzset();

  HostClock clock;
  LocalTime local;
  std::chrono::sys_seconds now;
  do {  // both readings must fall in the same second
    now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    local = clock.local_time();
  } while (std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) != now);

  if (old_tz) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();

  auto day = std::chrono::floor<std::chrono::days>(now);
  std::chrono::year_month_day date(day);
  std::chrono::hh_mm_ss time(now - day);
  EXPECT_EQ(local.year, static_cast<int>(date.year()));
  EXPECT_EQ(local.month, static_cast<int>(static_cast<unsigned>(date.month())));
  EXPECT_EQ(local.day, static_cast<int>(static_cast<unsigned>(date.day())));
  EXPECT_EQ(local.hour, time.hours().count());
  EXPECT_EQ(local.minute, time.minutes().count());
  EXPECT_EQ(local.second, time.seconds().count());
}

}  // namespace
}  // namespace trevask
