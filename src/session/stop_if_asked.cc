#include <functional>
#include <utility>

#include "platform/stop_signals.h"
#include "session/session.h"

namespace trevask {

bool stop_requested() {
  return stop_signal() != 0;
}

void stop_if_asked(Session& session) {
  const int signal = stop_signal();
  if (signal == 0) return;
  // The other nodes must not wait for a lock whose copy will never finish.
  session.drive_lock.release();
  // Taken out first: the way out must not come back here (an error
  // reported while closing the files).
  std::function<void(int)> stop = std::move(session.stop_run);
  session.stop_run = nullptr;
  if (stop) stop(signal);
}

}  // namespace trevask
