// The file seam with faults on cue, for tests: a disk that fills up, reads
// that fail, a close that fails, a kernel that will not copy. Without a fault set it passes every
// call on to the host.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>

#include "ports/file_io.h"

namespace trevask::testing {

class FaultyFileIo : public PosixFileIo {
 public:
  // A full disk: no file grows beyond this many bytes; a write or copy that
  // would take it further moves what fits and then fails with ENOSPC.
  std::optional<int64_t> file_size_limit;
  // Reads (and kernel copies) fail with EIO, as a bad sector would, once
  // this many bytes have been read.
  std::optional<int64_t> reads_fail_after;
  // The next this many closes report EIO (the descriptor is closed all the
  // same).
  int closes_to_fail = 0;
  // The most any one read or kernel copy was asked to move.
  std::size_t largest_read = 0;
  std::size_t largest_copy = 0;
  // The kernel stops copying after this many pieces, as it does for a file
  // it cannot copy from: refusing with EINVAL, or, with `copy_sees_an_end`,
  // moving nothing as if at the end (a file whose size it cannot see).
  std::optional<int> kernel_copies;
  bool copy_sees_an_end = false;
  // Reads (or kernel copies) throw std::bad_alloc, standing in for the
  // memory that runs out while a file is worked through.
  bool reads_run_out_of_memory = false;
  bool copies_run_out_of_memory = false;
  // Called just before, so that whatever else needs memory from then on
  // can fail too.
  std::function<void()> memory_ran_out;
  // Called after each kernel copy that moved anything, with its count (a
  // test's drive takes its time here).
  std::function<void(std::size_t moved)> copied;

  long read(int fd, void* buffer, std::size_t count) override {
    largest_read = std::max(largest_read, count);
    if (reads_run_out_of_memory) out_of_memory();
    if (!readable(count)) return fail(EIO);
    return counted(PosixFileIo::read(fd, buffer, count));
  }
  long read_at(int fd, void* buffer, std::size_t count, int64_t offset) override {
    largest_read = std::max(largest_read, count);
    if (!readable(count)) return fail(EIO);
    return counted(PosixFileIo::read_at(fd, buffer, count, offset));
  }
  long write(int fd, const void* data, std::size_t count) override {
    std::size_t room = room_at(fd, count);
    if (room == 0 && count > 0) return fail(ENOSPC);
    return PosixFileIo::write(fd, data, room);
  }
  long copy(int from, int to, std::size_t count) override {
    largest_copy = std::max(largest_copy, count);
    if (copies_run_out_of_memory) out_of_memory();
    if (kernel_copies) {
      if (*kernel_copies == 0) return copy_sees_an_end ? 0 : fail(EINVAL);
      --*kernel_copies;
    }
    if (!readable(count)) return fail(EIO);
    std::size_t room = room_at(to, count);
    if (room == 0 && count > 0) return fail(ENOSPC);
    const long moved = counted(PosixFileIo::copy(from, to, room));
    if (moved > 0 && copied) copied(static_cast<std::size_t>(moved));
    return moved;
  }
  int close(int fd) override {
    int result = PosixFileIo::close(fd);
    if (closes_to_fail > 0) {
      --closes_to_fail;
      return static_cast<int>(fail(EIO));
    }
    return result;
  }

 private:
  [[noreturn]] void out_of_memory() {
    if (memory_ran_out) memory_ran_out();
    throw std::bad_alloc();
  }
  static long fail(int error) {
    errno = error;
    return -1;
  }
  // Cuts `count` to what may still be read before reads fail; false when
  // nothing may.
  bool readable(std::size_t& count) const {
    if (!reads_fail_after) return true;
    int64_t left = std::max<int64_t>(0, *reads_fail_after - read_so_far_);
    count = static_cast<std::size_t>(std::min<int64_t>(left, static_cast<int64_t>(count)));
    return left > 0;
  }
  long counted(long n) {
    if (n > 0) read_so_far_ += n;
    return n;
  }
  int64_t read_so_far_ = 0;
  // How much of `count` still fits below the limit at the file's end (where
  // an appending descriptor writes, wherever its offset stands).
  std::size_t room_at(int fd, std::size_t count) const {
    if (!file_size_limit) return count;
    const int flags = ::fcntl(fd, F_GETFL);
    off_t end =
        flags >= 0 && (flags & O_APPEND) ? ::lseek(fd, 0, SEEK_END) : ::lseek(fd, 0, SEEK_CUR);
    if (end < 0) return count;
    int64_t left = std::max<int64_t>(0, *file_size_limit - static_cast<int64_t>(end));
    return static_cast<std::size_t>(std::min<int64_t>(left, static_cast<int64_t>(count)));
  }
};

}  // namespace trevask::testing
