// The speed table: every measure of Trevask side by side with a reference
// doing the same job, run in alternation, medians of the runs, the ratio and
// its goal. Build with -DCMAKE_BUILD_TYPE=Release.
//
// Usage: speed_bench [--quick] [copy|detection|archive|lists|capture...]
// (--quick: small sizes, a minute or so; naming groups runs only those)
// Files go under TMPDIR (default /tmp); the copy rows need twice the copy
// size free there.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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
  return s;
}

}  // namespace
}  // namespace trevask::bench

int main(int argc, char** argv) {
  using namespace trevask::bench;
  const std::vector<std::string> groups = {"copy", "detection", "archive", "lists", "capture"};
  bool quick = false;
  std::vector<std::string> chosen;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      quick = true;
    } else if (std::find(groups.begin(), groups.end(), arg) != groups.end()) {
      chosen.push_back(arg);
    } else {
      std::fprintf(stderr,
                   "usage: speed_bench [--quick] [copy|detection|archive|lists|capture...]\n");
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
  std::printf("\n%d goal%s not met\n", missed, missed == 1 ? "" : "s");
  return 0;
}
