#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "host/stop_signals.h"

namespace trevask {
namespace {

// What a signal handler may touch: a flag, and a pipe it writes one byte to.
volatile sig_atomic_t g_stop_signal = 0;
int g_wake[2] = {-1, -1};

void on_stop_signal(int signal) {
  const int saved = errno;
  if (g_stop_signal == 0) g_stop_signal = signal;
  if (g_wake[1] >= 0) {
    const char byte = 1;
    (void)!::write(g_wake[1], &byte, 1);
  }
  errno = saved;
}

}  // namespace

void install_stop_handlers() {
  if (g_wake[0] < 0 && ::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking wait is cut short, and the loop around it
  // looks at the request.
  action.sa_flags = 0;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
  // A reader that went away (standard error piped into a closed pager, the
  // caller's pipe) is the end of that stream, seen as EPIPE where it is
  // written, not the end of the run with its work area left behind.
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

int stop_signal() {
  return g_stop_signal;
}

int stop_wake_fd() {
  return g_wake[0];
}

void request_stop(int signal) {
  g_stop_signal = signal;
  if (signal != 0 && g_wake[1] >= 0) {
    const char byte = 1;
    (void)!::write(g_wake[1], &byte, 1);
  }
  if (signal == 0 && g_wake[0] >= 0) {
    char drain[64];
    while (::read(g_wake[0], drain, sizeof drain) > 0) {
    }
  }
}

}  // namespace trevask
