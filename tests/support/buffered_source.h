// A source file that the kernel will not copy into a test's tree, so that
// the program's copy goes through its buffer, DISK_BUFFER bytes at a time:
// with a buffer of one byte, slowly enough to be caught in the middle. The
// file lies on another file system (shared memory), reached through a link
// where the test wants it.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace trevask::testing {

class BufferedSource {
 public:
  // Moves the file at `path` there and leaves a link to it in its place.
  explicit BufferedSource(const std::string& path) {
    const std::string moved = dir_ / "source";
    std::filesystem::copy_file(path, moved);
    std::filesystem::remove(path);
    std::filesystem::create_symlink(moved, path);
    struct stat here {};
    struct stat there {};
    elsewhere_ = ::stat(std::filesystem::path(path).parent_path().c_str(), &here) == 0 &&
                 ::stat(moved.c_str(), &there) == 0 && here.st_dev != there.st_dev;
  }
  // Whether it does lie on another file system than the test's tree.
  bool elsewhere() const { return elsewhere_; }

 private:
  TempDir dir_{"/dev/shm"};
  bool elsewhere_ = false;
};

}  // namespace trevask::testing
