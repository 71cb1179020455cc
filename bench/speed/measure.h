// Timing pieces of the speed benchmark: child programs run to their end with
// their time and peak memory, and two ways of doing the same job timed in
// alternation, so that a slow moment of the machine falls on both.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace trevask::bench {

double seconds_now();

struct ChildRun {
  int exit_code = -1;      // 128 + signal when killed
  double started = 0;      // seconds_now() just before the fork
  double seconds = 0;      // wall-clock time from fork to reaping
  double max_rss_mib = 0;  // the child's peak resident size
};

// A child started and not yet waited for.
struct StartedChild {
  int pid = -1;
  double started = 0;
};

// Runs `argv` (PATH searched) in `cwd` with no terminal: a new session,
// standard input from /dev/null, output to `output_path` (or /dev/null when
// empty). `env` is added to the environment.
ChildRun run_child(const std::vector<std::string>& argv, const std::string& cwd,
                   const std::map<std::string, std::string>& env = {},
                   const std::string& output_path = {});
// The same in two halves, so that several children can run at once.
StartedChild start_child(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::map<std::string, std::string>& env = {},
                         const std::string& output_path = {});
ChildRun finish_child(const StartedChild& child);

// Stops the benchmark with `what` and, when given, the file a failed run
// wrote its output to.
[[noreturn]] void fail(const std::string& what, const std::string& output_path = {});

double median(std::vector<double> values);

// Medians of `runs` timings of each side, run in alternation (which goes
// first changes from run to run). Each job returns its own measure (seconds,
// or whatever the row compares); `before` runs untimed ahead of each job.
struct SideBySide {
  double ours = 0;
  double reference = 0;
  std::vector<double> ours_runs;
  std::vector<double> reference_runs;
};
SideBySide alternate(int runs, const std::function<double()>& ours,
                     const std::function<double()>& reference,
                     const std::function<void()>& before = {});

}  // namespace trevask::bench
