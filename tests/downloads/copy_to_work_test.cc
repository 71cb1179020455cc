/*
 * Checks copy_to_work over a tree in memory: what the destination holds afterwards, which stamp it
 * carries and which CopyResult comes back. Files are put in by tree paths such as cd/a.zip and
 * copied by DOS paths such as E:\A.ZIP, which name the same file. Faults come from the memory file
 * system or a stop request, after which the tests look for leftover copies.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <string_view>

#include "downloads_fixture.h"
#include "host/stop_signals.h"
#include "steps/downloads.h"
#include "support/memory_dos_fs.h"

namespace trevask::testing {
namespace {

std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // The i / 7 term stretches the repeat to 1792 bytes (7 * 256). That does not divide 4096, so a
  // buffer of that size written twice or out of order changes the content.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
  return bytes;
}

// 1995-07-04 14:03:22 and a fraction, far from any time a test runs at.
constexpr FileStamp kOldStamp{804866602, 500000000};

// Copies to the work area where only the bytes, the stamps and the opens
// matter, over a tree in memory.
class CopyToWorkInMemory : public ::testing::Test {
 protected:
  CopyToWorkInMemory() { node.make_dir("c/TEMP/WORK0"); }
  CopyResult copy(std::string_view source = "E:\\A.ZIP") {
    return node.stager().copy_to_work(source, "C:\\TEMP\\WORK0\\A.ZIP");
  }
  void set_stamp(std::string_view dos_path, const FileStamp& when) {
    DosFile file = node.fs().open(dos_path, Access::read, Share::deny_write);
    ASSERT_TRUE(file.set_stamp(when));
  }
  FileStamp stamp(std::string_view dos_path) {
    // A stamp that can't be read becomes a default one, which fails the comparison with kOldStamp.
    return node.fs().open(dos_path, Access::read, Share::deny_write).stamp().value_or(FileStamp{});
  }
  NodeSession node{in_memory};
  const std::string source = "cd/a.zip";
  const std::string staged = "c/TEMP/WORK0/A.ZIP";
};

TEST_F(CopyToWorkInMemory, CopiesEveryByteWithTheSourceStamp) {
  for (uint16_t buffer_size : {4096, 1, 65535}) {
    // Empty, one byte, exactly one buffer, one byte over, and three buffers with a short tail:
    // 12305 bytes for a buffer of 4096.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{buffer_size},
                             std::size_t{buffer_size} + 1, std::size_t{buffer_size} * 3 + 17}) {
      SCOPED_TRACE(::testing::Message() << buffer_size << " " << size);
      node.config().disk_buffer_size = buffer_size;
      node.stager().disk_buffer().assign(buffer_size, 0);
      node.put(source, pattern(size));
      set_stamp("E:\\A.ZIP", kOldStamp);
      ASSERT_EQ(copy(), CopyResult::copied);
      EXPECT_EQ(node.get(staged), pattern(size));
      EXPECT_EQ(stamp("C:\\TEMP\\WORK0\\A.ZIP").seconds, kOldStamp.seconds);
      EXPECT_EQ(stamp("C:\\TEMP\\WORK0\\A.ZIP").nanoseconds, kOldStamp.nanoseconds);
    }
  }
  EXPECT_EQ(node.fs().open_count(), 0u);
}

TEST_F(CopyToWorkInMemory, EmptiesALongerDestinationFirst) {
  node.put(staged, std::string(10000, 'x'));
  node.put(source, "short");
  ASSERT_EQ(copy(), CopyResult::copied);
  EXPECT_EQ(node.get(staged), "short");
}

// The destination is created even though the source can't be opened, and it stays, unlike after a
// failed read.
TEST_F(CopyToWorkInMemory, MissingSourceLeavesAnEmptyDestination) {
  EXPECT_EQ(copy("E:\\GONE.ZIP"), CopyResult::cant_open);
  EXPECT_TRUE(node.has(staged));
  EXPECT_EQ(node.get(staged), "");
  EXPECT_EQ(node.fs().open_count(), 0u);
}

TEST_F(CopyToWorkInMemory, DestinationThatCannotBeMadeFails) {
  node.put(source, "data");
  // A missing directory, a drive the fixture doesn't map, and a name that is already a directory.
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

TEST_F(CopyToWorkInMemory, FailedReadLeavesNoPartialCopy) {
  // A source that opens and then fails to read part of the way through.
  node.put(source, pattern(30000));
  // 0 fails before any data arrives, 10000 after part of the 30000 bytes could be read.
  for (int64_t after : {0, 10000}) {
    SCOPED_TRACE(after);
    node.memory().fail_reads_from("E:\\a.zip", after);
    EXPECT_EQ(copy(), CopyResult::cant_open);
    EXPECT_FALSE(node.has(staged));
    EXPECT_EQ(node.fs().open_count(), 0u);
  }
}

TEST_F(CopyToWorkInMemory, FullDiskLeavesNoPartialCopy) {
  node.put(source, pattern(300000));
  node.memory().fill_disk_after(100000);
  // Kept apart from cant_open: on a full disk process_downloads goes on and lists the source's own
  // path.
  EXPECT_EQ(copy(), CopyResult::no_space);
  EXPECT_FALSE(node.has(staged));
  EXPECT_EQ(node.get(source), pattern(300000));
}

TEST_F(CopyToWorkInMemory, AStopAskedForLeavesNoCopy) {
  node.put(source, pattern(100000));
  request_stop(SIGTERM);
  const CopyResult result = copy();
  // The request outlives the copy, so it is cleared before the checks and can't stop later tests.
  request_stop(0);
  EXPECT_EQ(result, CopyResult::stopped);
  EXPECT_FALSE(node.has(staged));
  EXPECT_EQ(node.get(source), pattern(100000));
  EXPECT_EQ(node.fs().open_count(), 0u);
}

}  // namespace
}  // namespace trevask::testing
