// Download processing against the real host: links planted on its disk, and
// the copies that the kernel makes, watched through the host's file seam.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/exit_codes.h"
#include "downloads/downloads_fixture.h"
#include "steps/downloads.h"

namespace trevask::testing {
namespace {

class ProcessDownloads : public ::testing::Test {
 protected:
  // Writes the BBS's list file into drive C's root and processes it.
  int16_t process_list(NodeSession& node, std::string_view content) {
    write_file(node.host("c/dl.lst"), content);
    return node.asking_for("@C:\\DL.LST").process_downloads(node.staged);
  }
};

TEST_F(ProcessDownloads, NothingIsWrittenThroughALinkPlantedInTheWorkArea) {
  struct Case {
    const char* what;
    const char* link;  // under c/, pointing at d/victim/a.zip or d/victim
    bool to_dir;
  } cases[] = {{"the work subdirectory", "TEMP/WORK0", true},
               {"a staged copy", "TEMP/WORK0/A.ZIP", false},
               {"the new list file", "TREVASK.0", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NodeSession node;
    write_file(node.host("cd/a.zip"), "from the CD");
    write_file(node.host("d/victim/a.zip"), "not ours");
    make_dirs(node.host("c/TEMP"));
    if (!c.to_dir) make_dirs(node.host("c/TEMP/WORK0"));
    const std::string target = node.host(c.to_dir ? "d/victim" : "d/victim/a.zip");
    ASSERT_EQ(symlink(target.c_str(), node.host(std::string("c/") + c.link).c_str()), 0);
    EXPECT_EQ(process_list(node, "E:\\A.ZIP\n"), kProcessingFailed);
    EXPECT_EQ(read_file(node.host("d/victim/a.zip")), "not ours");
    auto entries = std::filesystem::directory_iterator(node.host("d/victim"));
    EXPECT_EQ(std::distance(begin(entries), end(entries)), 1) << "nothing made there";
  }
}

// The drive lock's fixture, on the host's disk.
class DriveLock : public ::testing::Test {
 protected:
  DriveLock() {
    make_dirs(node.host("c/TEMP"));
    node.config().delay_prompt = "PLEASE WAIT";
    node.config().abort_prompt = "GIVING UP";
    node.progress().processing_started();
    // The error window's image will cover the first line.
    node.kit().print(node.progress().online_window(), "\n");
  }
  std::string lock_file(int group) { return node.host("c/TEMP/LOCKED." + std::to_string(group)); }

  NodeSession node;
};

TEST_F(DriveLock, ALinkPlantedAsTheLockFileIsWaitedOnAndNeverFollowed) {
  node.config().lock_groups = {"E"};
  node.config().abort_time = 1;
  write_file(node.host("d/victim.txt"), "not ours");
  ASSERT_EQ(symlink(node.host("d/victim.txt").c_str(), lock_file(0).c_str()), 0);
  std::string lock_path;
  EXPECT_EQ(node.stager().take_drive_lock('E', lock_path), kLockTimedOut);
  EXPECT_EQ(read_file(node.host("d/victim.txt")), "not ours");
  struct stat st {};
  EXPECT_EQ(lstat(lock_file(0).c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
  return bytes;
}

// Copies to the work area through the host's kernel and its file seam.
class CopyToWork : public ::testing::Test {
 protected:
  CopyToWork() { make_dirs(node.host("c/TEMP/WORK0")); }
  CopyResult copy(std::string_view source = "E:\\A.ZIP") {
    return node.stager().copy_to_work(source, "C:\\TEMP\\WORK0\\A.ZIP");
  }
  NodeSession node;
  const std::string source = node.host("cd/a.zip");
  const std::string staged = node.host("c/TEMP/WORK0/A.ZIP");
};

// The kernel's pieces go by the drive's pace: a stop is looked at between
// them, so on a slow drive none may take long, while a fast one gets large
// pieces.
TEST_F(CopyToWork, KernelPiecesAreSizedByTheDrivesPace) {
  constexpr std::size_t kSize = std::size_t{24} << 20;
  // The slowest drive gets the smallest pieces, the fastest the largest,
  // and one between settles near a fiftieth of a second a piece.
  struct Case {
    double bytes_a_second;
    std::size_t largest_from, largest_to;
  } cases[] = {{1 << 20, 64 << 10, 64 << 10},
               {20 << 20, 350 << 10, 450 << 10},
               {2.0 * (1 << 30), 8 << 20, 8 << 20}};
  { std::ofstream sparse(source, std::ios::binary); }
  ASSERT_EQ(::truncate(source.c_str(), static_cast<off_t>(kSize)), 0);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.bytes_a_second);
    int64_t longest_us = 0;
    node.file_io().copied = [&](std::size_t moved) {
      const auto took =
          static_cast<int64_t>(static_cast<double>(moved) * 1e6 / test.bytes_a_second);
      node.clock().working_us += took;
      longest_us = std::max(longest_us, took);
    };
    node.file_io().largest_copy = 0;
    ASSERT_EQ(copy(), CopyResult::copied);
    struct stat st {};
    ASSERT_EQ(stat(staged.c_str(), &st), 0);
    EXPECT_EQ(static_cast<std::size_t>(st.st_size), kSize);
    EXPECT_GE(node.file_io().largest_copy, test.largest_from);
    EXPECT_LE(node.file_io().largest_copy, test.largest_to);
    EXPECT_LE(longest_us, 100000) << "a stop would wait too long";
  }
}

// DISK_BUFFER is the most the buffer moves at a time, where the kernel will
// not copy.
TEST_F(CopyToWork, TheBufferMovesAtMostTheDiskBuffer) {
  write_file(source, pattern(200000));
  node.file_io().kernel_copies = 0;
  for (uint16_t buffer : {65535, 4096, 100, 1}) {
    SCOPED_TRACE(buffer);
    node.config().disk_buffer_size = buffer;
    node.stager().disk_buffer().assign(buffer, 0);
    node.file_io().largest_read = 0;
    ASSERT_EQ(copy(), CopyResult::copied);
    EXPECT_EQ(read_file(staged), pattern(200000));
    EXPECT_EQ(node.file_io().largest_read, buffer);
  }
}

// Where the kernel will not copy a file (the kernel's own status files, for
// one, which do not even show their size) the buffer reads it whole, from
// the start or from wherever the kernel stopped.
TEST_F(CopyToWork, FileTheKernelWillNotCopyGoesThroughTheBuffer) {
  write_file(source, pattern(30000));
  struct Case {
    int kernel_pieces;
    bool sees_an_end;
  } cases[] = {{0, false}, {0, true}, {3, false}, {3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.kernel_pieces << " pieces, end " << c.sees_an_end);
    node.file_io().kernel_copies = c.kernel_pieces;
    node.file_io().copy_sees_an_end = c.sees_an_end;
    ASSERT_EQ(copy(), CopyResult::copied);
    EXPECT_EQ(read_file(staged), pattern(30000));
  }
}

TEST(CleanWorkAreaLink, AWorkSubdirectoryThatIsALinkIsNotEmptiedThroughIt) {
  NodeSession node{2};
  node.config().work_dir = "C:\\TEMP\\";
  write_file(node.host("d/victim/a.zip"), "not ours");
  make_dirs(node.host("c/TEMP"));
  ASSERT_EQ(symlink(node.host("d/victim").c_str(), node.host("c/TEMP/WORK2").c_str()), 0);
  EXPECT_EQ(node.fs().hold_private_dir("C:\\TEMP\\WORK2"), DirHold::unusable);
  clean_work_area(
      node.fs(), node.progress(),
      {FileSpec{false, "C:\\TEMP\\WORK2\\A.ZIP"}, "C:\\TEMP\\WORK2", {"C:\\TEMP\\WORK2\\A.ZIP"}});
  EXPECT_EQ(read_file(node.host("d/victim/a.zip")), "not ours");
  EXPECT_TRUE(file_exists(node.host("c/TEMP/WORK2")));
}

}  // namespace
}  // namespace trevask::testing
