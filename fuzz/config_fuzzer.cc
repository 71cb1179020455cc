// The configuration reader on any file content: keys, drive lists, the
// ARCHIVER and PROTOCOL blocks and their command lines.
#include <sstream>

#include "core/config.h"
#include "fuzz_files.h"
#include "host/dos_fs_posix.h"
#include "steps/read_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace trevask;
  fuzz::put_file("TREVASK.CFG", data, size);
  HostDosFs fs(fuzz::scratch_drives());
  fuzz::NoWaitClock clock;
  Config config;
  std::ostringstream out;
  read_config("C:\\TREVASK.CFG", config, fs, clock, out);
  return 0;
}
