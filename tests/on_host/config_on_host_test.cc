// The configuration reader on the host's file system: what only the host's
// permissions decide.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <sstream>
#include <string>

#include "config/config_fixture.h"
#include "core/config.h"
#include "host/dos_fs_posix.h"
#include "ports/drive_map.h"
#include "steps/read_config.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace trevask {
namespace {

using testing::dirty_config;
using testing::TempDir;
using testing::write_file;

TEST(ReadConfigOnHost, AFileTheHostWillNotLetUsReadLeavesTheRecordUntouched) {
  // Root passes the permission check that mode 0 sets up, so the open would succeed and there
  // would be nothing to test.
  if (geteuid() == 0) GTEST_SKIP() << "root reads it anyway";
  TempDir dir;
  std::array<std::string, 26> roots{};
  roots['C' - 'A'] = dir.path();
  HostDosFs fs(DriveMap(roots, dir.path()));
  write_file(dir / "locked.cfg", "COMM_IO Y\n");
  // The content has to be written first: with mode 0 even the owner can no longer open the file.
  chmod((dir / "locked.cfg").c_str(), 0);
  testing::FakeClock clock;
  std::ostringstream out;
  Config config = dirty_config();
  EXPECT_EQ(read_config("C:\\LOCKED.CFG", config, fs, clock, out), kConfigCantOpen);
  // These values come from dirty_config, so a reader that cleared the record before it had opened
  // the file would fail here.
  EXPECT_EQ(config.work_dir, "X:\\OLD\\");
  EXPECT_TRUE(config.comm_io);
  EXPECT_EQ(config.archivers.size(), 1u);
}

}  // namespace
}  // namespace trevask
