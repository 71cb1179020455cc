#include "remote/remote.h"
#include "session/session.h"

namespace trevask {
namespace {

constexpr int kDrainWaitMs = 50;
constexpr int kUartDrainWaits = 100;
constexpr int kFossilDrainWaits = 101;

}  // namespace

void shut_remote_link(Session& session) {
  const uint8_t mode = session.comm_mode;
  if ((mode != kUartOpen && mode != kFossilOpen) || !session.line) return;
  Line& line = *session.line;
  if (mode == kUartOpen) {
    // Look first, then wait: a caller already gone costs no wait at all.
    for (int waits = 0; waits < kUartDrainWaits && !line.transmit_empty() && line.carrier();
         ++waits) {
      session.kit.delay(kDrainWaitMs);
    }
  } else {
    // The FOSSIL way: wait first, then ask.
    for (int waits = 0; waits < kFossilDrainWaits; ++waits) {
      session.kit.delay(kDrainWaitMs);
      if (line.transmit_empty() || !line.carrier()) break;
    }
  }
  line.close();
  session.line.reset();
}

}  // namespace trevask
