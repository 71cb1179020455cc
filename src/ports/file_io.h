// The system calls an open file's bytes pass through, as one seam: the posix
// calls in the program, and in tests a stand-in with a disk that fills up, a
// read that fails or a close that fails.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trevask {

class FileIo {
 public:
  virtual ~FileIo() = default;
  // One attempt each, as the system call: the count moved, 0 at the end of
  // the file (read, copy), or -1 with errno set.
  virtual long read(int fd, void* buffer, std::size_t count) = 0;
  virtual long write(int fd, const void* data, std::size_t count) = 0;
  // Reads at `offset`, leaving the descriptor's position where it stands.
  virtual long read_at(int fd, void* buffer, std::size_t count, int64_t offset) = 0;
  // Moves up to `count` bytes from `from` to `to` inside the kernel.
  virtual long copy(int from, int to, std::size_t count) = 0;
  // 0, or -1 with errno set; the descriptor is gone either way.
  virtual int close(int fd) = 0;
};

class PosixFileIo : public FileIo {
 public:
  long read(int fd, void* buffer, std::size_t count) override;
  long write(int fd, const void* data, std::size_t count) override;
  long read_at(int fd, void* buffer, std::size_t count, int64_t offset) override;
  long copy(int from, int to, std::size_t count) override;
  int close(int fd) override;
};

// The one the program uses.
FileIo& posix_file_io();

}  // namespace trevask
