// Archive type detection on any file content: every type an archiver can be
// configured for, self-extracting programs and GIF pictures.
#include "core/config.h"
#include "fuzz_files.h"
#include "host/dos_fs_posix.h"
#include "steps/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace trevask;
  static const Config config = [] {
    Config c;
    for (std::string_view type : known_archive_types) {
      ArchiverDef def;
      def.type = std::string(type);
      def.known_type = true;
      c.archivers.push_back(def);
    }
    return c;
  }();
  fuzz::put_file("A.BIN", data, size);
  HostDosFs fs(fuzz::scratch_drives());
  // A small buffer as well as the default, as DISK_BUFFER may be set.
  std::vector<uint8_t> buffer(size % 2 == 0 ? 4096 : 64);
  detect_archive_type(config, fs, buffer, "C:\\A.BIN");
  return 0;
}
