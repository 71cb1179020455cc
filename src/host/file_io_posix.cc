/*
 * Hands reads, writes and copies straight to the system calls, starting a call again when a signal
 * interrupts it, and returns short counts as they are, so a caller that needs the full count has
 * to loop.
 */
#include <unistd.h>

#include <cerrno>

#include "ports/file_io.h"

namespace trevask {

long PosixFileIo::read(int fd, void* buffer, std::size_t count) {
  ssize_t n;
  do n = ::read(fd, buffer, count);
  while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

long PosixFileIo::write(int fd, const void* data, std::size_t count) {
  ssize_t n;
  do n = ::write(fd, data, count);
  while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

long PosixFileIo::read_at(int fd, void* buffer, std::size_t count, int64_t offset) {
  ssize_t n;
  // pread leaves the descriptor's own position where it was.
  do n = ::pread(fd, buffer, count, static_cast<off_t>(offset));
  while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

long PosixFileIo::copy(int from, int to, std::size_t count) {
  ssize_t n;
  // Null offsets: both descriptors' own positions are used and moved on.
  do n = ::copy_file_range(from, nullptr, to, nullptr, count, 0);
  while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

int PosixFileIo::close(int fd) {
  // Not retried: after EINTR the descriptor is already gone on Linux.
  return ::close(fd) == 0 ? 0 : -1;
}

FileIo& posix_file_io() {
  static PosixFileIo io;
  return io;
}

}  // namespace trevask
