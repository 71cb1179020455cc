// Reads a configuration file written into a temporary drive C.
#pragma once

#include <array>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "core/config.h"
#include "host/dos_fs_posix.h"
#include "ports/drive_map.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace trevask::testing {

class ConfigFixture {
 public:
  ConfigFixture() {
    std::array<std::string, 26> roots{};
    roots['C' - 'A'] = dir_.path();
    fs_ = std::make_unique<HostDosFs>(DriveMap(roots, dir_.path()));
  }

  // Writes `content` as trevask.cfg and reads it through C:\TREVASK.CFG.
  int16_t read(std::string_view content) {
    write_file(dir_ / "trevask.cfg", content);
    return read_path("C:\\TREVASK.CFG");
  }

  int16_t read_path(std::string_view dos_path) {
    return read_config(dos_path, config, *fs_, clock, out);
  }

  const TempDir& dir() const { return dir_; }

  Config config;
  FakeClock clock;
  std::ostringstream out;

 private:
  TempDir dir_;
  std::unique_ptr<DosFs> fs_;
};

}  // namespace trevask::testing
