// The download list reader on any file content: lines trimmed, blank ones
// skipped, each completed with its drive (a host path onto the drive that
// holds it, a relative one onto the current drive), then sorted.
#include "core/config.h"
#include "fuzz_files.h"
#include "host/dos_fs_posix.h"
#include "host/stop_signals.h"
#include "main/run_session.h"
#include "ports/process.h"
#include "steps/request_list.h"
#include "ui/window_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace trevask;
  fuzz::put_file("DL.LST", data, size);
  // Drives besides C, so that host paths in the list find one to lie on.
  std::array<std::string, 26> roots{};
  roots['C' - 'A'] = fuzz::scratch_dir();
  roots['E' - 'A'] = fuzz::scratch_dir() + "/cd";
  roots['F' - 'A'] = "/";
  HostDosFs fs(DriveMap(roots, fuzz::scratch_dir()));
  fuzz::NoWaitClock clock;
  HostProcesses processes;
  WindowKit kit(clock, nullptr);
  const Config config;
  const SignalStopFlag stop;
  const CommandLine command_line;
  SessionRun run(RunHost{fs, clock, processes, kit, stop}, config, command_line);
  std::vector<std::string> entries;
  if (run.stager.read_request_list("C:\\DL.LST", entries) == 0) sort_entries(entries);
  return 0;
}
