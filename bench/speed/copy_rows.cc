// One large file staged by a whole run, against cp(1) making the same copy
// and the copy then being deleted, as the clean-up deletes ours.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "speed/rows.h"
#include "speed/sandbox.h"

namespace trevask::bench {
namespace {

// Reads the file once so that every run finds it in the page cache.
void warm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> block(1 << 20);
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
  }
}

Row copy_row(const Sizes& sizes, int disk_buffer, double goal) {
  Sandbox box({.disk_buffer = disk_buffer});
  const std::string source = box.e() + "/big.bin";
  write_data_file(source, static_cast<std::size_t>(sizes.copy_mib) << 20, 1);
  warm(source);
  const std::string copy = box.scratch() + "/big.bin";

  SideBySide t = alternate(
      sizes.copy_runs, [&] { return box.run(source).seconds; },
      [&] {
        const double start = seconds_now();
        ChildRun cp = run_child({"cp", "--preserve=timestamps", source, copy}, box.scratch());
        if (cp.exit_code != 0) fail("cp failed");
        ::unlink(copy.c_str());
        return seconds_now() - start;
      },
      [] { ::sync(); });

  Row row;
  row.measure = "whole run staging one " + std::to_string(sizes.copy_mib) +
                " MiB file, DISK_BUFFER " + std::to_string(disk_buffer);
  row.ours = duration(t.ours);
  row.reference = duration(t.reference) + " cp + rm";
  const double ratio = t.ours / t.reference;
  row.ratio = times(ratio);
  row.goal = "<= " + times(goal);
  row.met = ratio <= goal;
  return row;
}

}  // namespace

std::vector<Row> copy_rows(const Sizes& sizes) {
  return {copy_row(sizes, 65535, 1.05), copy_row(sizes, 4096, 1.05)};
}

}  // namespace trevask::bench
