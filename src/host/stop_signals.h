// INT, TERM and HUP ask the program to stop. The handlers only note the
// signal and wake whoever waits on stop_wake_fd(); the program notices it
// between its steps, gives back what it holds, ends a running child, cleans
// its work area and ends through its own exit routine with 128 + the
// signal. SIGXFSZ is ignored, so that a write past the file size limit
// fails like a write to a full disk instead of killing the program, and so
// is SIGPIPE, so that a stream whose reader is gone just ends. Children
// start with every signal at its default.
#pragma once

#include "ports/stop_flag.h"

namespace trevask {

// Installs the handlers for the rest of the run.
void install_stop_handlers();

// The signal that asked the program to stop, 0 while none did.
int stop_signal();

// A descriptor that becomes readable once a stop is asked for (-1 before the
// handlers are installed), for waits that must not outlast the request.
int stop_wake_fd();

// Asks for a stop as the signal `signal` would (0 takes the request back);
// for tests.
void request_stop(int signal);

// The run's stop flag over these handlers.
class SignalStopFlag final : public StopFlag {
 public:
  int signal() const override { return stop_signal(); }
};

}  // namespace trevask
