#include "ports/clock.h"
#include "steps/remote.h"

namespace trevask {
namespace {

constexpr int kDrainWaitMs = 50;
constexpr int kUartDrainWaits = 100;
constexpr int kFossilDrainWaits = 101;

}  // namespace

void CallerTalk::shut_remote_link() {
  const uint8_t mode = comm_mode_;
  if ((mode != kUartOpen && mode != kFossilOpen) || !line_) return;
  Line& line = *line_;
  if (mode == kUartOpen) {
    // Look first, then wait: a caller already gone costs no wait at all.
    for (int waits = 0; waits < kUartDrainWaits && !line.transmit_empty() && line.carrier();
         ++waits) {
      clock_.delay(kDrainWaitMs);
    }
  } else {
    // The FOSSIL way: wait first, then ask.
    for (int waits = 0; waits < kFossilDrainWaits; ++waits) {
      clock_.delay(kDrainWaitMs);
      if (line.transmit_empty() || !line.carrier()) break;
    }
  }
  line.close();
  line_.reset();
}

}  // namespace trevask
