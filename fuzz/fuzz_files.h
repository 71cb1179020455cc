// What the fuzzers share: a scratch drive C in a temporary directory, a
// clock that never waits, and a way to put the input where the program
// reads it from.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "ports/clock.h"
#include "ports/drive_map.h"

namespace trevask::fuzz {

class NoWaitClock : public Clock {
 public:
  void delay(int) override {}
  LocalTime local_time() override { return {}; }
  int64_t steady_microseconds() override { return 0; }
};

// The scratch directory, made once per fuzzing process.
inline const std::string& scratch_dir() {
  static const std::string dir = [] {
    // In memory where the host has it: the input is written for every run.
    char name[] = "/dev/shm/trevask-fuzz-XXXXXX";
    const char* made = mkdtemp(name);
    if (!made) {
      std::snprintf(name, sizeof name, "/tmp/trevask-fuzz-XXXXXX");
      made = mkdtemp(name);
    }
    return std::string(made ? made : "/tmp");
  }();
  return dir;
}

// Drive C is the scratch directory, and the current directory.
inline DriveMap scratch_drives() {
  std::array<std::string, 26> roots{};
  roots['C' - 'A'] = scratch_dir();
  return DriveMap(roots, scratch_dir());
}

// Writes the input to `name` in the scratch directory.
inline void put_file(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = scratch_dir() + "/" + name;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) abort();
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) abort();
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

}  // namespace trevask::fuzz
