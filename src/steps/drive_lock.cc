#include <optional>
#include <string>

#include "steps/downloads.h"

namespace trevask {
namespace {

constexpr int kPollMilliseconds = 250;
constexpr std::string_view kCantFlock =
    "ERROR: Can't flock lock file - a dead node's lock won't be taken over";
constexpr int kPollsPerSecond = 1000 / kPollMilliseconds;

// The configured times are 16-bit seconds and so are the poll counts made of
// them: 8192 seconds wraps to -32768 polls, a time-out at once.
int16_t polls(int16_t seconds) {
  return static_cast<int16_t>(seconds * kPollsPerSecond);
}

// Index of the first lock group that holds `drive`, or -1.
int lock_group_of(const Config& config, char drive) {
  for (std::size_t g = 0; g < config.lock_groups.size(); ++g) {
    if (config.lock_groups[g].find(drive) != std::string::npos) return static_cast<int>(g);
  }
  return -1;
}

}  // namespace

int16_t Stager::take_drive_lock(char drive, std::string& lock_path) {
  lock_path.clear();
  const Config& config = config_;
  int group = lock_group_of(config, drive);
  if (group < 0) return 0;

  std::string path = config.work_dir + "LOCKED." + std::to_string(group);
  const int16_t abort_polls = polls(config.abort_time);
  const int16_t delay_polls = polls(config.delay_time);
  // The times go by the clock, not by the attempts: a waiting node is woken
  // as soon as the lock file goes (to find it taken again, often, when many
  // nodes wait), and each poll's time stays the most it waits.
  const long abort_ms = static_cast<long>(abort_polls) * kPollMilliseconds;
  const long prompt_ms = (static_cast<long>(delay_polls) + 1) * kPollMilliseconds;
  const std::optional<std::string> host = fs_.host_path(path);
  bool prompted = delay_polls < 0;
  for (long waited = 0; waited < abort_ms;) {
    // The creation fails when the name exists, so two nodes that find the
    // lock free at the same moment cannot both take it; a lock whose holder
    // died is taken over.
    switch (fs_.take_lock(path, drive_lock_)) {
      case LockTake::taken:
        lock_path = path;
        if (drive_lock_.without_flock() && !told_locks_unflocked_) {
          // Held by its existence alone, the lock works, but a node that dies
          // holding it now blocks every node until the file is deleted.
          told_locks_unflocked_ = true;
          reporter_.report_error(kCantFlock);
        }
        progress_.source_locked();
        return 0;
      case LockTake::cannot_create:
        // The lock file cannot be made (no WORK_DIR directory, say): the
        // copy goes ahead unlocked, and nothing is released after it. A
        // name that exists never leads here, however briefly it existed.
        progress_.source_locked();
        return 0;
      case LockTake::held:
        break;
    }
    const int slept = host ? clock_.delay_until_gone(*host, kPollMilliseconds)
                           : (clock_.delay(kPollMilliseconds), kPollMilliseconds);
    waited += slept;
    tally_.lock_wait_ms += slept;
    if (stop_.requested()) return kStopped;
    if (!prompted && waited >= prompt_ms) {
      prompted = true;
      caller_.send_prompt(config.delay_prompt);
    }
  }

  caller_.remote_send("\n\n\r");
  caller_.send_prompt(config.abort_prompt);
  reporter_.report_error("ERROR: Timed out waiting for source drive to unlock",
                         "drive " + std::string(1, drive) + ": lock file " + fs_.host_text(path) +
                             " stayed for ABORT_TIME " + std::to_string(config.abort_time) + " s");
  return kLockTimedOut;
}

void Stager::release_drive_lock(const std::string& lock_path) {
  if (!lock_path.empty()) drive_lock_.release();
}

}  // namespace trevask
