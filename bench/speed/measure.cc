/*
 * Runs child programs and times them, and compares two jobs by the medians of their runs. A child
 * passes from start_child, which forks and execs, to finish_child, which waits for it and turns
 * its status and usage into a ChildRun; run_child does both in one go. Times are differences of
 * seconds_now(), a steady clock, so changes to the wall clock do not disturb them. Errors in the
 * parent go through fail, which exits the process and never returns to its caller.
 */
#include "speed/measure.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

extern char** environ;

namespace trevask::bench {

double seconds_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

StartedChild start_child(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::map<std::string, std::string>& env,
                         const std::string& output_path) {
  // Everything the child needs is built before fork.
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    // A name that `env` sets is left out here, so the child sees one value for it: the one
    // appended below.
    if (eq && env.count(std::string(*e, static_cast<std::size_t>(eq - *e)))) continue;
    env_strings.emplace_back(*e);
  }
  for (const auto& [name, value] : env) env_strings.push_back(name + "=" + value);
  std::vector<char*> envp;
  // These pointers reach into env_strings, so they are taken only once it has stopped growing; a
  // later push_back could move the strings and leave them dangling.
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> words = argv;
  std::vector<char*> args;
  for (std::string& w : words) args.push_back(w.data());
  args.push_back(nullptr);
  const std::string out = output_path.empty() ? "/dev/null" : output_path;

  StartedChild child;
  child.started = seconds_now();
  const pid_t pid = fork();
  if (pid < 0) fail("fork failed");
  if (pid == 0) {
    setsid();  // no controlling terminal: the program runs headless
    const int in = open("/dev/null", O_RDONLY);
    // Opened before chdir, so a relative output_path is resolved against the caller's directory,
    // not `cwd`.
    const int to = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit skips the exit handlers and stdio buffers copied from the parent, which exit would run
    // and flush a second time.
    if (in < 0 || to < 0 || chdir(cwd.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(to, 1);
    dup2(to, 2);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  child.pid = pid;
  return child;
}

ChildRun finish_child(const StartedChild& child) {
  ChildRun run;
  int status = 0;
  rusage usage{};
  while (wait4(child.pid, &status, 0, &usage) < 0) {
  }
  run.started = child.started;
  run.seconds = seconds_now() - child.started;
  // A child killed by signal 9 gives 137.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Linux counts ru_maxrss in KiB.
  run.max_rss_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return run;
}

ChildRun run_child(const std::vector<std::string>& argv, const std::string& cwd,
                   const std::map<std::string, std::string>& env, const std::string& output_path) {
  return finish_child(start_child(argv, cwd, env, output_path));
}

void fail(const std::string& what, const std::string& output_path) {
  std::cerr << "speed_bench: " << what << "\n";
  if (!output_path.empty()) {
    std::ifstream in(output_path);
    std::stringstream text;
    text << in.rdbuf();
    std::cerr << text.str().substr(0, 4000) << "\n";
  }
  std::exit(1);
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  // Sorted 1, 2, 3, 10 has mid 2 and gives (2 + 3) / 2 = 2.5.
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

SideBySide alternate(int runs, const std::function<double()>& ours,
                     const std::function<double()>& reference,
                     const std::function<void()>& before) {
  SideBySide result;
  for (int i = 0; i < runs; ++i) {
    for (int side = 0; side < 2; ++side) {
      // Run 0 goes ours, reference; run 1 goes reference, ours.
      const bool ours_now = (side == 0) == (i % 2 == 0);
      if (before) before();
      if (ours_now) {
        result.ours_runs.push_back(ours());
      } else {
        result.reference_runs.push_back(reference());
      }
    }
  }
  result.ours = median(result.ours_runs);
  result.reference = median(result.reference_runs);
  return result;
}

}  // namespace trevask::bench
