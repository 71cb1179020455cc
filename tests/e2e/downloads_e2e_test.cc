// Download processing through the built program: staging from a mapped CD
// drive, the hand-off to the protocol driver, the clean-up, and the drive
// lock between two nodes that run at the same time.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bbs_nodes.h"
#include "support/buffered_source.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace trevask {
namespace {

using testing::file_exists;
using testing::make_dirs;
using testing::ProgramResult;
using testing::ProgramRun;
using testing::read_file;
using testing::run_program;
using testing::TempDir;
using testing::write_file;

// The protocol driver: it keeps a copy of what it was given to send under
// out/<list file name> (or out/single), with the contents of every file and
// the work subdirectories as they were while it ran.
constexpr const char* kSendScript = R"sh(#!/bin/sh
here=$(dirname "$0")
case "$1" in
  @*) list="${1#@}"; out="$here/out/$(basename "$list")" ;;
  *) list=""; out="$here/out/single" ;;
esac
mkdir -p "$out"
if [ -n "$list" ]; then
  cp "$list" "$out/list"
  while IFS= read -r f; do cat "$f" >> "$out/contents"; done < "$list"
else
  printf '%s\n' "$1" > "$out/list"
  cat "$1" > "$out/contents"
fi
for d in "$here"/c/TEMP/WORK*; do echo "$(basename "$d"):" $(ls "$d"); done > "$out/work"
exit 7
)sh";

// The BBS's nodes, with files on the ordinary disk D in d/docs.
class DownloadsE2E : public testing::BbsNodes {
 protected:
  DownloadsE2E() : BbsNodes(kSendScript, "@FILE@", 3000) { make_dirs(dir / "d/docs"); }
};

TEST_F(DownloadsE2E, ListIsStagedSentAndCleanedUp) {
  write_file(dir / "cd/files/a.zip", "archive a");
  write_file(dir / "cd/files/c.zip", "archive c");
  write_file(dir / "d/docs/b.txt", "text b");
  write_file(dir / "c/node2/local.txt", "local");
  const std::string list = dir / "c/node2/dl.lst";
  write_file(list, dir / "cd/files/c.zip\n" + "local.txt\n" + (dir / "d/docs/b.txt\n") + "\n" +
                       (dir / "cd/files/a.zip\n"));
  ProgramResult result = run_program(node_run(2, "@" + list));

  EXPECT_EQ(result.exit_code, 7) << result.output;
  // The driver got host paths in sorted order, the CD's files staged.
  EXPECT_EQ(read_file(dir / "out/TREVASK.2/list"),
            dir / "c/node2/local.txt\n" + (dir / "d/docs/b.txt\n") +
                (dir / "c/TEMP/WORK2/a.zip\n") + (dir / "c/TEMP/WORK2/c.zip\n"));
  EXPECT_EQ(read_file(dir / "out/TREVASK.2/contents"), "localtext barchive aarchive c");
  EXPECT_EQ(read_file(dir / "out/TREVASK.2/work"), "WORK2: a.zip c.zip\n");
  // Cleaned up: the work subdirectory and the list file; the rest stays.
  EXPECT_FALSE(file_exists(dir / "c/TEMP/WORK2"));
  EXPECT_FALSE(file_exists(dir / "c/node2/TREVASK.2"));
  EXPECT_FALSE(file_exists(dir / "c/TEMP/LOCKED.0"));
  EXPECT_TRUE(file_exists(dir / "c/TEMP"));
  EXPECT_EQ(read_file(dir / "cd/files/a.zip"), "archive a");
  EXPECT_EQ(read_file(dir / "c/TREVASK.LOG"), "");
}

TEST_F(DownloadsE2E, SingleHostPathIsStagedUnderItsOwnName) {
  write_file(dir / "cd/files/a.zip", "archive a");
  // A host path given with -F keeps its case: the copy keeps the file's name.
  ProgramResult result = run_program(node_run(0, dir / "cd/files/a.zip"));
  EXPECT_EQ(result.exit_code, 7) << result.output;
  EXPECT_EQ(read_file(dir / "out/single/list"), dir / "c/TEMP/WORK0/a.zip\n");
  EXPECT_EQ(read_file(dir / "out/single/contents"), "archive a");
  EXPECT_FALSE(file_exists(dir / "c/TEMP/WORK0"));
}

TEST_F(DownloadsE2E, MissingEntryEndsTheRunBeforeTheTransfer) {
  write_file(dir / "cd/files/a.zip", "archive a");
  const std::string list = dir / "c/node3/dl.lst";
  write_file(list, dir / "cd/files/a.zip\n" + (dir / "cd/files/gone.zip\n"));
  ProgramResult result = run_program(node_run(3, "@" + list));

  EXPECT_EQ(result.exit_code, 200) << result.output;
  EXPECT_NE(read_file(dir / "c/TREVASK.LOG").find("ERROR: Can't copy requested file 'gone.zip'"),
            std::string::npos);
  EXPECT_FALSE(file_exists(dir / "out"));
  // Nothing is cleaned up after an error; the lock was given back.
  EXPECT_EQ(read_file(dir / "c/TEMP/WORK3/a.zip"), "archive a");
  EXPECT_FALSE(file_exists(dir / "c/node3/TREVASK.3"));
  EXPECT_FALSE(file_exists(dir / "c/TEMP/LOCKED.0"));
}

TEST_F(DownloadsE2E, TwoNodesNeverCopyFromOneLockGroupAtOnce) {
  // Each node copies a file big enough for its copy to take a while, through
  // its buffer a few KiB at a time (the kernel, which would move it in a few
  // large pieces, will not copy it). A copy is under way while its staged
  // file exists and is still short; watching both work subdirectories shows
  // whether two copies ever run at once.
  constexpr std::size_t kSize = 48u << 20;
  const std::string sources[2] = {dir / "cd/files/one.bin", dir / "cd/files/two.bin"};
  std::vector<std::unique_ptr<testing::BufferedSource>> slow;
  for (int n = 0; n < 2; ++n) {
    write_file(sources[n], std::string(kSize, static_cast<char>('1' + n)));
    slow.push_back(std::make_unique<testing::BufferedSource>(sources[n]));
    ASSERT_TRUE(slow.back()->elsewhere()) << "/dev/shm is no other file system here";
    write_file(dir / ("c/node" + std::to_string(n + 1) + "/dl.lst"), sources[n] + "\n");
  }
  const std::string staged[2] = {dir / "c/TEMP/WORK1/one.bin", dir / "c/TEMP/WORK2/two.bin"};

  ProgramResult results[2];
  std::thread nodes[2];
  for (int n = 0; n < 2; ++n) {
    const std::string node = std::to_string(n + 1);
    const std::string list = dir / ("c/node" + node + "/dl.lst");
    ProgramRun run = node_run(n + 1, "@" + list);
    nodes[n] = std::thread([&results, n, run] { results[n] = run_program(run); });
  }

  using std::chrono::steady_clock;
  const auto deadline = steady_clock::now() + std::chrono::seconds(60);
  int samples_copying[2] = {0, 0};
  int samples_both = 0;
  bool done[2] = {false, false};
  while (!(done[0] && done[1]) && steady_clock::now() < deadline) {
    // The two files are looked at one after the other, so the first is
    // looked at again: a copy seen under way before and after the other was
    // seen under way overlapped it for certain (a copy only grows).
    bool copying[3];
    for (int look = 0; look < 3; ++look) {
      const int n = look % 2;
      struct stat st {};
      bool exists = stat(staged[n].c_str(), &st) == 0;
      copying[look] = exists && static_cast<std::size_t>(st.st_size) < kSize;
      done[n] = done[n] || (exists && static_cast<std::size_t>(st.st_size) == kSize);
      if (look < 2 && copying[look]) ++samples_copying[n];
    }
    if (copying[0] && copying[1] && copying[2]) ++samples_both;
  }
  for (auto& node : nodes) node.join();

  EXPECT_EQ(samples_both, 0) << "both nodes were copying at once";
  // Both copies were seen under way, so the watch was not too slow to tell.
  EXPECT_GT(samples_copying[0], 0);
  EXPECT_GT(samples_copying[1], 0);
  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE(n + 1);
    const std::string list = "TREVASK." + std::to_string(n + 1);
    EXPECT_EQ(results[n].exit_code, 7) << results[n].output;
    EXPECT_EQ(std::filesystem::file_size(dir / ("out/" + list + "/contents")), kSize);
  }
  EXPECT_FALSE(file_exists(dir / "c/TEMP/LOCKED.0"));
  EXPECT_EQ(read_file(dir / "c/TREVASK.LOG"), "");
}

}  // namespace
}  // namespace trevask
