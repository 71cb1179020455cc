/*
 * Runs rewrite_file against real files in temporary directories, with shout as the edit, and
 * compares the result code with what is on disk afterwards. The edit gets the whole text and
 * returns the new one: a different text must replace the file, an equal one must leave it in
 * place. Inode numbers tell a replaced file from an untouched one, and counting directory entries
 * shows whether anything was left beside it. The refusal cases expect not_rewritten and the old
 * content intact.
 */
#include "ports/host_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace trevask {
namespace {

using host::Rewrite;
using host::rewrite_file;
using testing::TempDir;

// Text without lower-case letters comes back equal, which is how a test gets the unchanged result.
std::string shout(const std::string& text) {
  std::string loud = text;
  // toupper is undefined for negative values, so a char above 0x7F has to go through unsigned char
  // first.
  for (char& c : loud) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return loud;
}

// The iterator leaves out "." and "..", and a dangling link still counts as one entry.
std::size_t entries(const std::string& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(RewriteFile, ReplacesThePlainFileWholeKeepingItsPermissions) {
  TempDir dir;
  const std::string log = dir / "PROTOCOL.LOG";
  testing::write_file(log, "z 10 /w/a.zip -1\r\n");
  ASSERT_EQ(chmod(log.c_str(), 0640), 0);
  struct stat before;
  ASSERT_EQ(stat(log.c_str(), &before), 0);

  EXPECT_EQ(rewrite_file(log, shout), Rewrite::rewritten);

  EXPECT_EQ(testing::read_file(log), "Z 10 /W/A.ZIP -1\r\n");
  struct stat after;
  ASSERT_EQ(stat(log.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 0777, 0640u);
  // Both files exist until the rename, so the new one cannot have been given the old inode number.
  EXPECT_NE(after.st_ino, before.st_ino) << "a new file renamed in, not written over";
  EXPECT_EQ(entries(dir.path()), 1u) << "no temporary file is left";
}

TEST(RewriteFile, AnUnchangedTextLeavesTheFileAsItWas) {
  TempDir dir;
  const std::string log = dir / "PROTOCOL.LOG";
  testing::write_file(log, "ALREADY LOUD\n");
  struct stat before;
  ASSERT_EQ(stat(log.c_str(), &before), 0);
  EXPECT_EQ(rewrite_file(log, shout), Rewrite::unchanged);
  struct stat after;
  ASSERT_EQ(stat(log.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

// Whatever stands in the log's place but a plain file is neither read nor
// written through, and nothing is made beside it.
TEST(RewriteFile, LeavesAloneWhatIsNotAPlainFile) {
  TempDir dir;
  const std::string target = dir / "passwd";
  testing::write_file(target, "secret\n");
  const struct Case {
    const char* name;
    void (*make)(const std::string& path, const std::string& target);
  } cases[] = {
      {"missing", [](const std::string&, const std::string&) {}},
      {"planted link",
       [](const std::string& path, const std::string& to) {
         ASSERT_EQ(symlink(to.c_str(), path.c_str()), 0);
       }},
      {"dangling link",
       [](const std::string& path, const std::string& to) {
         ASSERT_EQ(symlink((to + ".none").c_str(), path.c_str()), 0);
       }},
      {"directory", [](const std::string& path, const std::string&) { testing::make_dirs(path); }},
      {"FIFO without a writer",
       [](const std::string& path, const std::string&) {
         ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
       }},
  };
  for (const Case& c : cases) {
    // A directory of its own for each case keeps the link's target out of the count below.
    TempDir node;
    const std::string log = node / "PROTOCOL.LOG";
    c.make(log, target);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rewrite_file(log, shout), Rewrite::not_rewritten) << c.name;
    // A blocking open of a FIFO for reading waits for a writer, so the FIFO case must be turned
    // down without such a wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.name;
    EXPECT_EQ(testing::read_file(target), "secret\n") << c.name;
    EXPECT_EQ(entries(node.path()), std::string(c.name) == "missing" ? 0u : 1u) << c.name;
  }
}

// The new file cannot be made beside the old one (its name, the old one's
// and a suffix, is longer than a name can be): the old file stays.
TEST(RewriteFile, ANewFileThatCannotBeMadeLeavesTheOldOne) {
  TempDir dir;
  // Common file systems allow 255 bytes in a name: 250 fits and leaves only five for a suffix.
  const std::string log = dir / std::string(250, 'L');
  testing::write_file(log, "z 10 /w/a.zip -1\n");
  EXPECT_EQ(rewrite_file(log, shout), Rewrite::not_rewritten);
  EXPECT_EQ(testing::read_file(log), "z 10 /w/a.zip -1\n");
  EXPECT_EQ(entries(dir.path()), 1u);
}

}  // namespace
}  // namespace trevask
