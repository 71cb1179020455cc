// Runs a piece of a test in a forked child under a file size limit: a write
// past the limit fails as on a full disk (SIGXFSZ is ignored, so the write
// returns its error instead of killing the child).
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace trevask::testing {

// The child's result (0 to 255), or -1 when it did not exit normally.
inline int run_with_file_size_limit(rlim_t limit, const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit rl{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(254);
    _exit(body() & 0xff);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace trevask::testing
