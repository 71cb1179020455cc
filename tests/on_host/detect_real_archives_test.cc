// Detection of archives made on the spot by the real archivers, checked
// against libmagic's `file`.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_tools.h"
#include "host/dos_fs_posix.h"
#include "steps/archive.h"
#include "support/temp_dir.h"

namespace trevask {
namespace {

using testing::shell;
using testing::TempDir;

const std::vector<std::string> kTypes = {"ARC", "ARJ", "HYP", "LZH", "PAK", "SQZ", "ZIP", "ZOO"};

Config signature_config() {
  Config config;
  for (const std::string& type : kTypes) {
    ArchiverDef def;
    def.type = type;
    def.known_type = true;
    config.archivers.push_back(def);
  }
  return config;
}

struct RealArchive {
  const char* name;     // the archive, in the temp dir (drive C)
  const char* member;   // the file put in it
  const char* command;  // makes the archive
  const char* type;     // what detection says; null: unknown
  const char* magic;    // what `file` says, in part
};

TEST(DetectRealArchives, AgreesWithLibmagic) {
  // The archive names carry no telling extension: the contents decide.
  const RealArchive archives[] = {
      {"Z.DAT", "README12.TXT", "zip -q Z.zip README12.TXT && mv Z.zip Z.DAT", "ZIP",
       "Zip archive"},
      {"J.DAT", "README12.TXT", "arj a -e -y J.arj README12.TXT && mv J.arj J.DAT", "ARJ",
       "ARJ archive"},
      {"L.DAT", "README12.TXT", "jlha a L.DAT README12.TXT", "LZH", "LHa (2.x)"},
      {"L0.DAT", "notes.txt", "jlha az L0.DAT notes.txt", "LZH", "LHarc 1.x"},
      {"A.DAT", "README12.TXT", "arc a A.DAT README12.TXT", "ARC", "ARC archive"},
      {"S.DAT", "README12.TXT", "arc as S.DAT README12.TXT", "ARC", "ARC archive"},
      // This arc pads a name shorter than eight-plus-three with zeros.
      {"A0.DAT", "a.txt", "arc a A0.DAT a.txt", "ARC", "ARC archive"},
      {"G7.DAT", nullptr, "printf 'GIF87a\\001\\000\\001\\000\\200\\000\\000;' > G7.DAT", nullptr,
       "GIF image data, version 87a"},
      {"G9.DAT", nullptr, "printf 'GIF89a\\001\\000\\001\\000\\200\\000\\000;' > G9.DAT", nullptr,
       "GIF image data, version 89a"},
  };
  TempDir dir;
  std::array<std::string, 26> roots{};
  roots['C' - 'A'] = dir.path();
  HostDosFs fs(DriveMap(roots, dir.path()));
  Config config = signature_config();
  std::vector<uint8_t> buffer(4096);

  for (const RealArchive& a : archives) {
    SCOPED_TRACE(a.name);
    if (a.member) testing::write_file(dir / a.member, std::string(300, 'r') + "\n");
    testing::ShellResult made = shell(dir.path(), a.command);
    ASSERT_EQ(made.status, 0) << made.output;
    testing::ShellResult magic = shell(dir.path(), std::string("file -b ") + a.name);
    ASSERT_EQ(magic.status, 0);
    EXPECT_NE(magic.output.find(a.magic), std::string::npos) << magic.output;

    int result = detect_archive_type(config, fs, buffer, std::string("C:\\") + a.name);
    if (a.type) {
      ASSERT_GE(result, 0);
      ASSERT_LT(result, static_cast<int>(kTypes.size()));
      EXPECT_EQ(kTypes[static_cast<std::size_t>(result)], a.type);
    } else {
      EXPECT_EQ(result, magic.output.find("87a") != std::string::npos ? kGif87a : kGif89a);
    }
  }
}

}  // namespace
}  // namespace trevask
