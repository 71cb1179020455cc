// The speed table: every measure of Trevask side by side with a reference
// doing the same job, run in alternation, medians of the runs, the ratio and
// its goal. Build with -DCMAKE_BUILD_TYPE=Release.
//
// Usage: speed_bench [--quick] [copy|detection|archive|lists|capture|nodes|start...]
// (--quick: small sizes, a minute or so; naming groups runs only those)
// speed_bench --stamp FILE [...] writes the time it started to FILE and
// ends: the stand-in protocol driver of the start row.
// Files go under TMPDIR (default /tmp); the copy rows need twice the copy
// size free there.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "speed/measure.h"
#include "speed/rows.h"

namespace trevask::bench {

std::string times(double ratio) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2fx", ratio);
  return text;
}

std::string duration(double seconds) {
  char text[32];
  if (seconds >= 1) {
    std::snprintf(text, sizeof text, "%.2f s", seconds);
  } else if (seconds >= 1e-3) {
    std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
  }
  return text;
}

namespace {

void print(const Row& row) {
  std::printf("%s\n    ours %s | reference %s | ratio %s | goal %s | %s\n", row.measure.c_str(),
              row.ours.c_str(), row.reference.c_str(), row.ratio.c_str(), row.goal.c_str(),
              row.met ? "met" : "NOT MET");
  std::fflush(stdout);
}

std::string self_path() {
  std::vector<char> path(4096);
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) fail("cannot find this program's own path");
  return std::string(path.data(), static_cast<std::size_t>(n));
}

Sizes quick_sizes() {
  Sizes s;
  s.copy_mib = 64;
  s.copy_runs = 3;
  s.list_lengths = {200, 1000, 2000};
  s.one_directory_files = 2000;
  s.list_runs = 3;
  s.zip_files = 20;
  s.zip_runs = 3;
  s.detect_files_per_type = 10;
  s.detect_rounds = 5;
  s.capture_megabytes = 2;
  s.capture_runs = 3;
  s.nodes = 8;
  s.node_files = 5;
  s.node_file_mib = 1;
  s.node_runs = 3;
  s.start_runs = 9;
  return s;
}

}  // namespace
}  // namespace trevask::bench

int main(int argc, char** argv) {
  using namespace trevask::bench;
  if (argc >= 3 && std::strcmp(argv[1], "--stamp") == 0) {
    const double now = seconds_now();
    std::FILE* out = std::fopen(argv[2], "w");
    if (out == nullptr) return 1;
    std::fprintf(out, "%.9f\n", now);
    return std::fclose(out) == 0 ? 0 : 1;
  }
  const std::vector<std::string> groups = {"copy",    "detection", "archive", "lists",
                                           "capture", "nodes",     "start"};
  bool quick = false;
  std::vector<std::string> chosen;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      quick = true;
    } else if (std::find(groups.begin(), groups.end(), arg) != groups.end()) {
      chosen.push_back(arg);
    } else {
      std::fprintf(
          stderr,
          "usage: speed_bench [--quick] [copy|detection|archive|lists|capture|nodes|start...]\n");
      return 2;
    }
  }
  auto wanted = [&](const std::string& group) {
    return chosen.empty() || std::find(chosen.begin(), chosen.end(), group) != chosen.end();
  };
  const Sizes sizes = quick ? quick_sizes() : Sizes{};
#ifndef NDEBUG
  std::printf("warning: not a Release build; the figures mean little\n");
#endif
  std::printf("Trevask against references, medians of alternating runs%s\n\n",
              quick ? " (quick sizes)" : "");
  int missed = 0;
  auto show = [&](const Row& row) {
    print(row);
    missed += !row.met;
  };
  if (wanted("copy"))
    for (const Row& row : copy_rows(sizes)) show(row);
  if (wanted("detection")) show(detection_row(sizes));
  if (wanted("archive")) show(archive_row(sizes));
  if (wanted("lists"))
    for (const Row& row : list_rows(sizes)) show(row);
  if (wanted("capture")) show(capture_row(sizes));
  if (wanted("nodes")) show(nodes_row(sizes));
  if (wanted("start")) show(start_row(sizes, self_path()));
  std::printf("\n%d goal%s not met\n", missed, missed == 1 ? "" : "s");
  return 0;
}
