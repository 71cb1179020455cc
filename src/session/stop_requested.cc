/*
 * Asks stop_signal afresh on each call; any nonzero signal counts.
 */
#include "platform/stop_signals.h"
#include "session/session.h"

namespace trevask {

bool stop_requested() {
  return stop_signal() != 0;
}

}  // namespace trevask
