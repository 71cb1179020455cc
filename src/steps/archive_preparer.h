// The archive step: what a staged copy is, and the archiver runs that put
// the BBS advertisement in it and set its comment.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/process.h"
#include "steps/archive.h"
#include "steps/remote.h"

namespace trevask {

class ArchivePreparer {
 public:
  ArchivePreparer(DosFs& fs, Processes& processes, const Config& config, const StopFlag& stop,
                  Reporter& reporter, CallerTalk& caller, Progress& progress)
      : fs_(fs),
        processes_(processes),
        config_(config),
        stop_(stop),
        reporter_(reporter),
        caller_(caller),
        progress_(progress) {}

  // The archive step for one staged copy (DOS path), reading through
  // `disk_buffer`; never fails the run. true when an archiver changed the
  // copy and none of its runs failed.
  bool prepare_archive(std::string_view staged_path, std::string_view file_name,
                       std::vector<uint8_t>& disk_buffer);

  // One archiver run in its own window: the run's own command built from
  // the configured one (archiver_command), spawned (`direct`) or run
  // through the command processor inside the capture bracket,
  // `failure_message` reported when the exit code is not `success_code`
  // (then false), with the program, its exit code or why it could not
  // start, after what `suspect` finds wrong (a missing ad file, say) when
  // it finds anything; it is asked only after a failure.
  bool run_archiver(const ArgVector& configured, std::string_view title,
                    const std::vector<MacroSwap>& swaps, bool direct, int16_t success_code,
                    std::string_view failure_message,
                    const std::function<std::string()>& suspect = nullptr);

 private:
  // What is wrong with the ad file, should the insertion fail.
  std::string ad_file_problem();

  DosFs& fs_;
  Processes& processes_;
  const Config& config_;
  const StopFlag& stop_;
  Reporter& reporter_;
  CallerTalk& caller_;
  Progress& progress_;
};

}  // namespace trevask
