/*
 * Checks the string steps that turn the lines of a download list into sorted DOS entries: trimming
 * a line, completing it with a drive, cutting it into directory and name, and ordering the result.
 * The tests run on plain strings and made-up drive maps, so no disk is touched. Most walk a table
 * of inputs and expected results; the last compares the sort with a simple reference sort.
 */
#include "steps/request_list.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ports/drive_map.h"
#include "steps/downloads.h"

namespace trevask {
namespace {

// The separator stays on the directory when it is the only one in the path, so "D:\A.ZIP" gives
// "D:\", while "D:\FILES\A.ZIP" gives "D:\FILES". A drive colon is not a cut: "C:FILE.ZIP" is all
// name.
TEST(SplitPath, CutsAtTheLastSeparator) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
  };
  const Case cases[] = {
      {"D:\\A.ZIP", "D:\\", "A.ZIP"},
      {"\\A.ZIP", "\\", "A.ZIP"},
      {"FILES\\A.ZIP", "FILES\\", "A.ZIP"},
      {"D:\\FILES\\A.ZIP", "D:\\FILES", "A.ZIP"},
      {"C:FILE.ZIP", "", "C:FILE.ZIP"},
      {"C:files/sub\\a b%.zip", "C:files/sub", "a b%.zip"},
      {"E:\\dir/", "E:\\dir", ""},
      {"long-name-of-many-characters.tar.gz", "", "long-name-of-many-characters.tar.gz"},
  };
  for (const Case& c : cases) {
    // Stale text in both outputs shows that an empty part is really cleared, as the directory of
    // "C:FILE.ZIP" is.
    std::string dir = "old";
    std::string name = "old";
    split_path(c.path, dir, name);
    EXPECT_EQ(dir, c.dir) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
  }
}

TEST(NameWithoutDrive, DropsOnlyALeadingDrive) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:FILE.ZIP", "FILE.ZIP"},
      {"FILE.ZIP", "FILE.ZIP"},
      {"C:", ""},
      {"A", "A"},
      {"", ""},
      // Linux allows a colon further on in a name.
      {"FILE:1.ZIP", "FILE:1.ZIP"},
  };
  for (const auto& [name, staged] : cases) EXPECT_EQ(name_without_drive(name), staged) << name;
}

TEST(TrimListLine, DropsTrailingControlsAndBlanksOnly) {
  struct Case {
    // A std::string can carry the NUL of the last case, whose 14 bytes include "junk" and the line
    // end; the result stops at the NUL.
    std::string line;
    std::string trimmed;
  };
  const Case cases[] = {
      {"C:\\A.ZIP\n", "C:\\A.ZIP"},
      {"  C:\\A.ZIP \t\x1f\r\n", "  C:\\A.ZIP"},
      {" \t \n", ""},
      {"\n", ""},
      // Bytes above 127 are characters of a name, not controls.
      {"E:\\caf\xe9\n", "E:\\caf\xe9"},
      {std::string("C:\\A.ZIP\0junk\n", 14), "C:\\A.ZIP"},
  };
  for (const Case& c : cases) EXPECT_EQ(trim_list_line(c.line), c.trimmed) << c.line;
}

// Letters must be upper case, since 'c' - 'A' is 34 and lies outside the array. Drives not listed
// keep an empty root.
std::array<std::string, 26> roots(std::initializer_list<std::pair<char, const char*>> drives) {
  std::array<std::string, 26> result{};
  for (auto [letter, root] : drives) result[letter - 'A'] = root;
  return result;
}

// "/srv/cdrom1/files/a.zip" lies under both roots and gets E, the deeper one. Relative entries
// only gain "C:", without a backslash, so they still depend on the current directory.
TEST(CompleteEntry, GivesEveryEntryItsDrive) {
  // The default map: C is the host root; the CD-ROM is E, mapped deeper.
  const DriveMap drives(roots({{'C', "/"}, {'E', "/srv/cdrom1"}}), "/home/bbs");
  struct Case {
    const char* entry;
    const char* completed;
  };
  const Case cases[] = {
      {"FILE.ZIP", "C:FILE.ZIP"},
      {"files/a.zip", "C:files/a.zip"},
      {"\\FILES\\A.ZIP", "C:\\FILES\\A.ZIP"},
      {"/srv/cdrom1/files/a.zip", "E:\\files\\a.zip"},
      {"\\srv\\cdrom1\\files\\a.zip", "C:\\srv\\cdrom1\\files\\a.zip"},
      {"/srv/cdrom1", "E:\\"},
      {"D:\\A.ZIP", "D:\\A.ZIP"},
      {"d:\\files\\a.zip", "d:\\files\\a.zip"},
      {" leading", "C: leading"},
  };
  for (const Case& c : cases) EXPECT_EQ(drives.to_dos(c.entry), c.completed) << c.entry;
}

TEST(CompleteEntry, KeepsAHostPathThatLiesOnNoDrive) {
  const DriveMap drives(roots({{'C', "/home/bbs"}, {'E', "/srv/cdrom1"}}), "/home/bbs");
  EXPECT_EQ(drives.to_dos("/opt/files/a.zip"), "/opt/files/a.zip");
  // With a backslash it is a DOS path, on the current drive.
  EXPECT_EQ(drives.to_dos("\\opt\\files\\a.zip"), "C:\\opt\\files\\a.zip");
}

TEST(CompleteEntry, KeepsLongEntriesWhole) {
  const DriveMap drives(roots({{'C', "/"}, {'E', "/srv/cdrom1"}}), "/");
  std::string deep = "/srv/cdrom1";
  std::string dos = "E:";
  for (int i = 0; i < 30; ++i) {
    std::string part = std::string(150, static_cast<char>('a' + i % 26));
    deep += "/" + part;
    dos += "\\" + part;
  }
  // 2 + 30 * 151 makes 4532 characters, so a buffer of 4096 would cut the entry.
  ASSERT_GT(dos.size(), 4095u);
  EXPECT_EQ(drives.to_dos(deep), dos);
}

// As a signed char, \xe9 would be negative and sort before "A".
TEST(SortEntries, OrdersByUnsignedBytes) {
  std::vector<std::string> entries = {"D:\\Z.ZIP",    "c:\\a.zip", "C:\\B.ZIP", "C:\\A\\C.ZIP",
                                      "E:\\\xe9.ZIP", "E:\\A",     "E:\\A.ZIP", "C:\\B.ZIP"};
  sort_entries(entries);
  const std::vector<std::string> expected = {"C:\\A\\C.ZIP", "C:\\B.ZIP", "C:\\B.ZIP",
                                             "D:\\Z.ZIP",    "E:\\A",     "E:\\A.ZIP",
                                             "E:\\\xe9.ZIP", "c:\\a.zip"};
  EXPECT_EQ(entries, expected);
}

// The sort must put any list in the same order as the exchange sort that
// compares each position with every later one.
TEST(SortEntries, AgreesWithTheExchangeSort) {
  std::vector<std::string> entries;
  unsigned seed = 7;
  for (int i = 0; i < 300; ++i) {
    std::string entry;
    for (int n = 0; n < 1 + i % 5; ++n) {
      seed = seed * 1103515245u + 12345u;
      // The shift skips the low bits, which repeat in short cycles in such a generator.
      entry += static_cast<char>("aAbB\\.\xe9z"[(seed >> 16) % 8]);
    }
    entries.push_back(entry);
  }
  std::vector<std::string> exchange = entries;
  for (std::size_t i = 0; i + 1 < exchange.size(); ++i) {
    for (std::size_t k = i + 1; k < exchange.size(); ++k) {
      if (std::strcmp(exchange[i].c_str(), exchange[k].c_str()) > 0) {
        std::swap(exchange[i], exchange[k]);
      }
    }
  }
  sort_entries(entries);
  EXPECT_EQ(entries, exchange);
}

}  // namespace
}  // namespace trevask
