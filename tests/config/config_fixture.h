// Reads a configuration file kept on a drive C in memory.
#pragma once

#include <array>
#include <sstream>
#include <string>
#include <string_view>

#include "core/config.h"
#include "ports/drive_map.h"
#include "steps/read_config.h"
#include "support/fake_clock.h"
#include "support/memory_dos_fs.h"

namespace trevask::testing {

class ConfigFixture {
 public:
  ConfigFixture() : fs_(DriveMap(drive_c(), kDriveC)) {}

  // Writes `content` as trevask.cfg and reads it through C:\TREVASK.CFG.
  int16_t read(std::string_view content) {
    fs_.write_file("C:\\trevask.cfg", content);
    return read_path("C:\\TREVASK.CFG");
  }

  int16_t read_path(std::string_view dos_path) {
    return read_config(dos_path, config, fs_, clock, out, reader_watches);
  }

  MemoryDosFs& fs() { return fs_; }

  Config config;
  FakeClock clock;
  std::ostringstream out;
  bool reader_watches = true;

 private:
  // Drive C alone, the current directory at its root.
  static constexpr const char* kDriveC = "/node/c";
  static std::array<std::string, 26> drive_c() {
    std::array<std::string, 26> roots{};
    roots['C' - 'A'] = kDriveC;
    return roots;
  }

  MemoryDosFs fs_;
};

// A record that differs from the defaults in every field.
inline Config dirty_config() {
  Config c;
  c.work_dir = "X:\\OLD\\";
  c.disk_buffer_size = 1;
  c.log_file = "OLD.LOG";
  c.screen_base_row = 2;
  c.bbs_ad_file = "OLD.AD";
  c.comment_archives = true;
  c.proc_drives = "Q";
  c.delay_time = 99;
  c.abort_time = 99;
  c.lock_groups = {"Q"};
  c.comm_io = true;
  c.proc_prompt = c.dl_prompt = c.delay_prompt = c.abort_prompt = "old";
  c.archivers.resize(1);
  c.protocols.resize(1);
  return c;
}

}  // namespace trevask::testing
