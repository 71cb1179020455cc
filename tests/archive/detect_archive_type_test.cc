// The archive step's reads for detection: the start of the file in one read,
// the byte before the last apart when a test needs it, and the file closed
// again, on a disk kept in memory.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ports/dos_fs.h"
#include "steps/archive.h"
#include "support/memory_dos_fs.h"

namespace trevask {
namespace {

Config config_of(const std::vector<std::string>& types) {
  Config config;
  for (const std::string& type : types) {
    ArchiverDef def;
    def.type = type;
    def.known_type = true;
    config.archivers.push_back(def);
  }
  return config;
}

// ARC 0, PAK 1, ZIP 2.
const Config kConfig = config_of({"ARC", "PAK", "ZIP"});
constexpr int ARC = 0, PAK = 1, ZIP = 2;

// `head`, then zero bytes up to `size`, FE before the last when `pak`.
std::string file_of(const std::string& head, std::size_t size, bool pak) {
  std::string s = head;
  s.resize(size, '\0');
  if (pak) s[size - 2] = static_cast<char>(0xFE);
  return s;
}

const std::string kArcHead = std::string("\x1A\x03") + "ABCDEFGH.TXT" + std::string(1, '\0');

struct ReadCase {
  const char* label;
  const char* path;
  std::optional<std::string> content;  // none: no such file
  int expected;
  std::optional<int64_t> reads_fail_from = std::nullopt;
};

TEST(DetectArchiveType, ReadsTheStartOnceAndTheTrailerWhenNeeded) {
  const std::string exe = "MZ" + std::string(2000, '\0') + "PK\x03\x04";
  const ReadCase cases[] = {
      {"missing file", "C:\\NONE.ZIP", std::nullopt, kUnknownArchive},
      {"small file, read whole", "C:\\X.PAK", file_of(kArcHead, 100, true), PAK},
      {"trailer beyond the start", "C:\\X.PAK", file_of(kArcHead, 10000, true), PAK},
      {"no trailer beyond the start", "C:\\X.ARC", file_of(kArcHead, 10000, false), ARC},
      {"program beyond the scan's reach", "C:\\X.EXE", file_of("MZ", 30000, true), PAK},
      {"mark in a long program", "C:\\X.EXE", file_of(exe, 30000, true), ZIP},
      // A trailer that cannot be read is no FE.
      {"trailer unreadable", "C:\\X.PAK", file_of(kArcHead, 10000, true), ARC, 5000},
      {"start unreadable", "C:\\X.ZIP", file_of("PK\x03\x04", 100, false), kUnknownArchive, 0},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::array<std::string, 26> roots{};
    roots['C' - 'A'] = "/c";
    testing::MemoryDosFs fs{DriveMap(roots, "/c")};
    if (c.content) fs.write_file(c.path, *c.content);
    if (c.reads_fail_from) fs.fail_reads_from(c.path, *c.reads_fail_from);
    std::vector<uint8_t> buffer(4096);
    EXPECT_EQ(detect_archive_type(kConfig, fs, buffer, c.path), c.expected);
    EXPECT_EQ(fs.open_count(), 0u) << "the file is closed again";
  }
}

}  // namespace
}  // namespace trevask
