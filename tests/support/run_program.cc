#include "support/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace trevask::testing {

ChildExec::ChildExec(const ProgramRun& run)
    : cwd_(run.cwd), uid_(run.uid), gid_(run.gid), groups_(run.groups.begin(), run.groups.end()) {
  if (run.fast_clock) {
    argv_ = {"faketime", "-f"};
    argv_.push_back((run.fake_date.empty() ? std::string("+0") : "@" + run.fake_date) + " x50");
  }
  argv_.insert(argv_.end(), run.argv.begin(), run.argv.end());

  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq) env[std::string(*e, static_cast<std::size_t>(eq - *e))] = eq + 1;
  }
  // faketime's library is preloaded ahead of the sanitizer runtime; harmless.
  if (run.fast_clock && !env.count("ASAN_OPTIONS"))
    env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  for (const auto& name : run.unset) env.erase(name);
  for (const auto& [k, v] : run.env) env[k] = v;
  for (const auto& [k, v] : env) env_.push_back(k + "=" + v);

  for (auto& s : env_) envp_.push_back(s.data());
  envp_.push_back(nullptr);
  for (auto& a : argv_) args_.push_back(a.data());
  args_.push_back(nullptr);
}

void ChildExec::exec() const {
  // The groups and the group first, while we may still change them.
  if (gid_ >= 0 &&
      (setgroups(groups_.size(), groups_.data()) != 0 || setgid(static_cast<gid_t>(gid_)) != 0)) {
    _exit(126);
  }
  if (uid_ >= 0 && setuid(static_cast<uid_t>(uid_)) != 0) _exit(126);
  if (!cwd_.empty() && chdir(cwd_.c_str()) != 0) _exit(126);
  environ = const_cast<char**>(envp_.data());
  execvp(args_[0], args_.data());
  _exit(127);
}

ProgramResult run_program(const ProgramRun& run) {
  const ChildExec child(run);
  std::vector<std::pair<int, int>> moves;
  moves.reserve(run.handed_down.size());
  // The numbers that stay open in the program, in order, with the end.
  std::vector<unsigned> kept;
  for (const auto& [from, to] : run.handed_down) kept.push_back(static_cast<unsigned>(to));
  std::sort(kept.begin(), kept.end());
  kept.push_back(~0U);

  int out_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return {};
  pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    setsid();  // no controlling terminal but the line: the program runs headless
    // Every descriptor is first moved out of the way of the numbers it goes to
    // (into room reserved before fork).
    for (const auto& [from, to] : run.handed_down) moves.push_back({fcntl(from, F_DUPFD, 200), to});
    const int line = run.stdio_fd >= 0 ? fcntl(run.stdio_fd, F_DUPFD, 200) : -1;
    if (line >= 0) {
      if (run.controlling_terminal && isatty(line)) ioctl(line, TIOCSCTTY, 0);
      dup2(line, 0);
      dup2(line, 1);
      dup2(run.capture_stderr ? out_pipe[1] : line, 2);
      close(line);
    } else {
      int null_in = open("/dev/null", O_RDONLY);
      dup2(null_in, 0);
      dup2(out_pipe[1], 1);
      dup2(out_pipe[1], 2);
    }
    for (const auto& [from, to] : moves) dup2(from, to);
    // Nothing else of the test's reaches the program: a caller's end held
    // open there would hide the caller's hanging up.
    unsigned first = 3;
    for (unsigned keep : kept) {
      // close_range is Linux 5.9's; an older kernel gets them one by one.
      if (keep > first && close_range(first, keep - 1, 0) != 0) {
        for (unsigned fd = first; fd < keep && fd < 4096; ++fd) close(static_cast<int>(fd));
      }
      first = std::max(first, keep + 1);
    }
    child.exec();
  }
  close(out_pipe[1]);
  ProgramResult result;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out_pipe[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, n);
  close(out_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace trevask::testing
