#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "downloads_fixture.h"
#include "host/stop_signals.h"
#include "steps/downloads.h"

namespace trevask::testing {
namespace {

// 1995-07-04 14:03:22 and a fraction, far from any time a test runs at.
constexpr timespec kOldStamp{804866602, 500000000};

void set_mtime(const std::string& path, timespec when) {
  timespec times[2] = {{0, UTIME_OMIT}, when};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

timespec mtime(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mtim;
}

std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
  return bytes;
}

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

// The same copies where only the bytes and the opens matter, over a tree in
// memory.
class CopyToWorkInMemory : public ::testing::Test {
 protected:
  CopyToWorkInMemory() { node.make_dir("c/TEMP/WORK0"); }
  CopyResult copy(std::string_view source = "E:\\A.ZIP") {
    return node.stager().copy_to_work(source, "C:\\TEMP\\WORK0\\A.ZIP");
  }
  NodeSession node{in_memory};
  const std::string source = "cd/a.zip";
  const std::string staged = "c/TEMP/WORK0/A.ZIP";
};

TEST_F(CopyToWork, CopiesEveryByteWithTheSourceStamp) {
  for (uint16_t buffer_size : {4096, 1, 65535}) {
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{buffer_size},
                             std::size_t{buffer_size} + 1, std::size_t{buffer_size} * 3 + 17}) {
      SCOPED_TRACE(::testing::Message() << buffer_size << " " << size);
      node.config().disk_buffer_size = buffer_size;
      node.stager().disk_buffer().assign(buffer_size, 0);
      write_file(source, pattern(size));
      set_mtime(source, kOldStamp);
      ASSERT_EQ(copy(), CopyResult::copied);
      EXPECT_EQ(read_file(staged), pattern(size));
      EXPECT_EQ(mtime(staged).tv_sec, kOldStamp.tv_sec);
      EXPECT_EQ(mtime(staged).tv_nsec, kOldStamp.tv_nsec);
    }
  }
  EXPECT_EQ(node.fs().open_count(), 0u);
}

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

TEST_F(CopyToWorkInMemory, EmptiesALongerDestinationFirst) {
  node.put(staged, std::string(10000, 'x'));
  node.put(source, "short");
  ASSERT_EQ(copy(), CopyResult::copied);
  EXPECT_EQ(node.get(staged), "short");
}

TEST_F(CopyToWorkInMemory, MissingSourceLeavesAnEmptyDestination) {
  EXPECT_EQ(copy("E:\\GONE.ZIP"), CopyResult::cant_open);
  EXPECT_TRUE(node.has(staged));
  EXPECT_EQ(node.get(staged), "");
  EXPECT_EQ(node.fs().open_count(), 0u);
}

TEST_F(CopyToWorkInMemory, DestinationThatCannotBeMadeFails) {
  node.put(source, "data");
  for (const char* destination :
       {"C:\\TEMP\\NOWORK\\A.ZIP", "Q:\\WORK0\\A.ZIP", "C:\\TEMP\\WORK0"}) {
    SCOPED_TRACE(destination);
    EXPECT_EQ(node.stager().copy_to_work("E:\\A.ZIP", destination), CopyResult::cant_open);
  }
  EXPECT_EQ(node.get(source), "data");
}

TEST_F(CopyToWorkInMemory, SourceHeldByAnotherProgramIsNotDestroyed) {
  // Staging a file onto itself: the destination's deny-all open fails
  // before anything is emptied.
  node.put(staged, "precious");
  EXPECT_EQ(node.stager().copy_to_work("C:\\TEMP\\WORK0\\A.ZIP", "C:\\TEMP\\WORK0\\A.ZIP"),
            CopyResult::cant_open);
  EXPECT_EQ(node.get(staged), "precious");
}

TEST_F(CopyToWork, FailedReadLeavesNoPartialCopy) {
  // A source that opens and then fails to read part of the way through.
  write_file(source, pattern(30000));
  for (int64_t after : {0, 10000}) {
    SCOPED_TRACE(after);
    node.file_io().reads_fail_after = after;
    EXPECT_EQ(copy(), CopyResult::cant_open);
    node.file_io().reads_fail_after.reset();
    EXPECT_FALSE(file_exists(staged));
    EXPECT_EQ(node.fs().open_count(), 0u);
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

TEST_F(CopyToWork, FullDiskLeavesNoPartialCopy) {
  write_file(source, pattern(300000));
  node.file_io().file_size_limit = 100000;
  EXPECT_EQ(copy(), CopyResult::no_space);
  node.file_io().file_size_limit.reset();
  EXPECT_FALSE(file_exists(staged));
  EXPECT_EQ(read_file(source), pattern(300000));
}

TEST_F(CopyToWorkInMemory, AStopAskedForLeavesNoCopy) {
  node.put(source, pattern(100000));
  request_stop(SIGTERM);
  const CopyResult result = copy();
  request_stop(0);
  EXPECT_EQ(result, CopyResult::stopped);
  EXPECT_FALSE(node.has(staged));
  EXPECT_EQ(node.get(source), pattern(100000));
  EXPECT_EQ(node.fs().open_count(), 0u);
}

}  // namespace
}  // namespace trevask::testing
