#include "ports/clock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "support/temp_dir.h"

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

// A node waiting for another's lock is woken when the lock file goes, and
// by nothing else in its directory.
TEST(HostClockTest, DelayUntilGoneEndsWhenTheFileGoes) {
  testing::TempDir dir;
  const std::string lock = dir / "LOCKED.0";
  const std::string other = dir / "OTHER";
  struct Case {
    const char* label;
    bool made;          // the file is there at the start
    const char* taken;  // what goes 30 ms in, if anything
    const char* watched;
    long long least_ms, most_ms;
  } cases[] = {
      {"deleted meanwhile", true, "LOCKED.0", "LOCKED.0", 25, 500},
      {"another file deleted", true, "OTHER", "LOCKED.0", 1000, 10000},
      {"gone already", false, nullptr, "LOCKED.0", 0, 500},
      {"no directory to watch", false, nullptr, "NODIR/LOCKED.0", 1000, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::write_file(other, "");
    if (c.made) testing::write_file(lock, "");
    std::thread remover;
    if (c.taken) {
      const std::string victim = dir / c.taken;
      remover = std::thread([victim] {
        std::this_thread::sleep_for(milliseconds(30));
        std::remove(victim.c_str());
      });
    }
    const auto start = steady_clock::now();
    // A wait long beside a busy machine's delays, so that a wake and a
    // time-out cannot be taken for each other.
    const int waited = HostClock().delay_until_gone(dir / c.watched, 1000);
    const long long took = elapsed_ms(start);
    if (remover.joinable()) remover.join();
    EXPECT_GE(took, c.least_ms);
    EXPECT_LE(took, c.most_ms);
    EXPECT_NEAR(waited, took, 50);
    std::remove(lock.c_str());
  }
}

TEST(HostClockTest, LocalTimeIsTheCalendarDateAndTimeOfNow) {
  // In UTC the local time can be worked out independently from the system
  // clock's calendar.
  const char* old_tz = std::getenv("TZ");
  std::string saved = old_tz ? old_tz : "";
  setenv("TZ", "UTC0", 1);
  tzset();

  HostClock clock;
  auto before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  LocalTime local = clock.local_time();
  auto after = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());

  if (old_tz) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();

  // The calendar reading, back to a point in time. The host's coarse clock
  // may lag the fine one by a tick, so a second before counts too.
  std::chrono::year_month_day date{std::chrono::year(local.year),
                                   std::chrono::month(static_cast<unsigned>(local.month)),
                                   std::chrono::day(static_cast<unsigned>(local.day))};
  ASSERT_TRUE(date.ok());
  ASSERT_TRUE(local.hour >= 0 && local.hour < 24 && local.minute >= 0 && local.minute < 60 &&
              local.second >= 0 && local.second < 61);
  auto read = std::chrono::sys_days(date) + std::chrono::hours(local.hour) +
              std::chrono::minutes(local.minute) + std::chrono::seconds(local.second);
  EXPECT_GE(read, before - std::chrono::seconds(1));
  EXPECT_LE(read, after);
}

}  // namespace
}  // namespace trevask
