// Copy throughput of the staging copy against cp(1) on one 1 GiB file whose
// pages are in the cache. Usage: copy_bench [size_in_MiB] [runs]; the files
// go under TMPDIR (TMPDIR=/dev/shm leaves the disk out of it).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/dos_fs_posix.h"
#include "host/stop_signals.h"
#include "main/run_session.h"
#include "steps/downloads.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "ui/window_kit.h"

namespace {

using trevask::testing::TempDir;
using SteadyClock = std::chrono::steady_clock;

double seconds_since(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

void make_source(const std::string& path, std::size_t bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) std::exit(1);
  std::vector<char> block(1 << 20);
  // The i / 251 term keeps the pattern from repeating every 256 bytes, as i * 7 alone would: i = 0
  // gives 0, while i = 256 gives 1792 + 1 = 1793, whose low byte is 1.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7 + i / 251);
  // The last write is cut to what is left, so the file has exactly the requested size even when
  // that is not a multiple of the 1 MiB block.
  for (std::size_t done = 0; done < bytes; done += block.size()) {
    std::fwrite(block.data(), 1, std::min(block.size(), bytes - done), out);
  }
  std::fclose(out);
}

// Reads the file once so that every run finds it in the page cache.
void warm(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  std::vector<char> block(1 << 20);
  // The null test comes first, so a file that did not open is skipped without a read.
  while (in && std::fread(block.data(), 1, block.size(), in) > 0) {
  }
  if (in) std::fclose(in);
}

// Times cp from before the fork until it has been reaped, so the cost of starting the process
// counts against it.
double run_cp(const std::string& from, const std::string& to) {
  auto start = SteadyClock::now();
  pid_t pid = fork();
  if (pid == 0) {
    execlp("cp", "cp", "--preserve=timestamps", from.c_str(), to.c_str(), nullptr);
    // Reached only if cp could not be started. _exit leaves the stdio buffers and exit handlers
    // inherited from the parent alone, and the 127 makes the parent's status check end the
    // benchmark.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  double taken = seconds_since(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(1);
  return taken;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  // MiB to bytes: 1024 << 20 is 1073741824.
  const std::size_t bytes = mib << 20;

  TempDir dir;
  trevask::testing::make_dirs(dir / "c/WORK0");
  trevask::testing::make_dirs(dir / "cd");
  std::array<std::string, 26> roots{};
  // The array is indexed by drive letter, A being 0, so C is entry 2 and E is entry 4. The staging
  // copy thus reads from cd and writes to c, both under the same temporary directory.
  roots['C' - 'A'] = dir / "c";
  roots['E' - 'A'] = dir / "cd";
  trevask::HostDosFs fs(trevask::DriveMap(roots, dir / "c"));
  trevask::testing::FakeClock fake_clock;
  trevask::WindowKit kit(fake_clock, nullptr);
  trevask::HostProcesses processes;
  trevask::Config config;
  const trevask::SignalStopFlag stop;
  const trevask::CommandLine command_line;
  trevask::SessionRun session_run(trevask::RunHost{fs, fake_clock, processes, kit, stop}, config,
                                  command_line);

  const std::string source = dir / "cd/big.bin";
  const std::string staged = dir / "c/WORK0/BIG.BIN";
  make_source(source, bytes);
  warm(source);
  std::printf("copy of %zu MiB, page cache warm, best of %d runs\n", mib, runs);

  // The rates are in units of 1e6 bytes although the size is given in MiB: 1024 MiB counts as
  // 1073.7 MB.
  const double megabytes = static_cast<double>(bytes) / 1e6;
  for (uint16_t buffer_size : {uint16_t{4096}, uint16_t{65535}}) {
    config.disk_buffer_size = buffer_size;
    // The stager's buffer is resized along with the setting, so that both agree on the size under
    // test.
    session_run.stager.disk_buffer().assign(buffer_size, 0);
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
      // Each run has to create its target afresh. On the first pass there may be nothing to
      // remove, and the result is ignored.
      std::remove(staged.c_str());
      auto start = SteadyClock::now();
      if (session_run.stager.copy_to_work("E:\\BIG.BIN", "C:\\WORK0\\BIG.BIN") !=
          trevask::CopyResult::copied) {
        return 1;
      }
      best = std::min(best, seconds_since(start));
    }
    std::printf("copy_to_work  DISK_BUFFER %5u  %8.1f MB/s\n", buffer_size, megabytes / best);
  }
  double best = 1e9;
  // The same source and target paths as above, so the two figures differ only in who does the
  // copying.
  for (int run = 0; run < runs; ++run) {
    std::remove(staged.c_str());
    best = std::min(best, run_cp(source, staged));
  }
  std::printf("cp                              %8.1f MB/s\n", megabytes / best);
  return 0;
}
