// A program running beside a whole-program test (socat, rz at the caller's
// end), ended when it goes out of scope.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace trevask::testing {

class Background {
 public:
  // `io_fd`, when given, becomes the program's standard input and output;
  // `cwd`, when given, is where it runs.
  explicit Background(const std::vector<std::string>& argv, int io_fd = -1,
                      const std::string& cwd = "") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (io_fd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, io_fd, 0);
      posix_spawn_file_actions_adddup2(&actions, io_fd, 1);
    }
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Background() { stop(); }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  // Its exit code once it has ended by itself, waiting at most `limit`.
  std::optional<int> wait_for(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (running() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return running() ? std::nullopt : exit_code_;
  }
  bool ended_within(std::chrono::milliseconds limit) { return wait_for(limit).has_value(); }

  // Ends it when it still runs.
  void stop() {
    if (!running()) return;
    kill(pid_, SIGTERM);
    reap(0);
  }

 private:
  bool running() { return pid_ > 0 && !reap(WNOHANG); }
  bool reap(int options) {
    int status = 0;
    if (waitpid(pid_, &status, options) != pid_) return false;
    pid_ = -1;
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }

  pid_t pid_ = -1;
  std::optional<int> exit_code_;
};

// Waits up to five seconds for `path` to appear (a link socat makes).
inline bool wait_for_file(const std::string& path) {
  for (int i = 0; i < 250 && !file_exists(path); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return file_exists(path);
}

}  // namespace trevask::testing
