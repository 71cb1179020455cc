// The download list reader on any file content: lines trimmed, blank ones
// skipped, each completed with its drive (a host path onto the drive that
// holds it, a relative one onto the current drive), then sorted.
#include "config/config.h"
#include "downloads/request_list.h"
#include "fuzz_files.h"
#include "platform/dos_fs.h"
#include "platform/process.h"
#include "screen/window_kit.h"
#include "session/session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace trevask;
  fuzz::put_file("DL.LST", data, size);
  // Drives besides C, so that host paths in the list find one to lie on.
  std::array<std::string, 26> roots{};
  roots['C' - 'A'] = fuzz::scratch_dir();
  roots['E' - 'A'] = fuzz::scratch_dir() + "/cd";
  roots['F' - 'A'] = "/";
  DosFs fs(DriveMap(roots, fuzz::scratch_dir()));
  fuzz::NoWaitClock clock;
  HostProcesses processes;
  WindowKit kit(clock, nullptr);
  const Config config;
  Session session(fs, clock, processes, kit, config);
  std::vector<std::string> entries;
  if (read_request_list(session, "C:\\DL.LST", entries) == 0) sort_entries(entries);
  return 0;
}
