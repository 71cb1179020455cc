// Long download lists of small files, staged by whole runs, against one cp(1)
// of the same files into one directory that is then removed, as the clean-up
// removes ours. The files lie in directories of 100 (as file areas do), or
// all in one directory; the list names them as the BBS does, by host path.
#include <cstdio>
#include <string>
#include <vector>

#include "speed/rows.h"
#include "speed/sandbox.h"

namespace trevask::bench {
namespace {

constexpr std::size_t kSmallFile = 1500;
constexpr int kPerDirectory = 100;

std::string numbered(const char* format, int n) {
  char name[32];
  std::snprintf(name, sizeof name, format, n);
  return name;
}

struct ListResult {
  SideBySide time;
  SideBySide memory;  // peak resident MiB of the same runs
};

ListResult measure_list(const Sandbox& box, const std::vector<std::string>& files, int runs,
                        const std::string& list_name) {
  const std::string list = box.write_list(list_name, files);
  const std::string target = box.scratch() + "/copies";
  std::vector<double> our_memory;
  std::vector<double> cp_memory;
  ListResult result;
  result.time = alternate(
      runs,
      [&] {
        ChildRun run = box.run("@" + list);
        our_memory.push_back(run.max_rss_mib);
        return run.seconds;
      },
      [&] {
        std::vector<std::string> cp = {"mkdir", target};
        if (run_child(cp, box.scratch()).exit_code != 0) fail("mkdir failed");
        const double start = seconds_now();
        cp = {"cp", "--preserve=timestamps"};
        cp.insert(cp.end(), files.begin(), files.end());
        cp.push_back(target);
        ChildRun copy = run_child(cp, box.scratch());
        if (copy.exit_code != 0) fail("cp failed");
        if (run_child({"rm", "-r", target}, box.scratch()).exit_code != 0) fail("rm failed");
        cp_memory.push_back(copy.max_rss_mib);
        return seconds_now() - start;
      });
  result.memory.ours = median(our_memory);
  result.memory.reference = median(cp_memory);
  return result;
}

Row list_row(const std::string& measure, const SideBySide& t, double goal) {
  Row row;
  row.measure = measure;
  row.ours = duration(t.ours);
  row.reference = duration(t.reference) + " one cp + rm";
  const double ratio = t.ours / t.reference;
  row.ratio = times(ratio);
  row.goal = "<= " + times(goal);
  row.met = ratio <= goal;
  return row;
}

}  // namespace

std::vector<Row> list_rows(const Sizes& sizes) {
  Sandbox box({});
  int longest = 0;
  for (int n : sizes.list_lengths) longest = std::max(longest, n);
  std::vector<std::string> spread;
  for (int i = 0; i < longest; ++i) {
    const std::string dir = box.e() + numbered("/files/d%03d", i / kPerDirectory);
    if (i % kPerDirectory == 0) testing::make_dirs(dir);
    spread.push_back(dir + numbered("/f%05d.dat", i));
    write_data_file(spread.back(), kSmallFile, static_cast<unsigned>(i));
  }

  // Linear means the time per file stays put as the list grows: each list
  // is judged by its time per file against the shortest one's, and the
  // longest also by the ratio to cp.
  std::vector<Row> rows;
  double first_per_file = 0;
  ListResult last;
  for (int n : sizes.list_lengths) {
    std::vector<std::string> files(spread.begin(), spread.begin() + n);
    last = measure_list(box, files, sizes.list_runs, "SPREAD" + std::to_string(n) + ".LST");
    const double per_file = last.time.ours / n;
    if (first_per_file == 0) first_per_file = per_file;
    Row row =
        list_row("list of " + std::to_string(n) + " small files (100 a directory)", last.time, 3.0);
    const double growth = per_file / first_per_file;
    char detail[96];
    std::snprintf(detail, sizeof detail, " (%s a file, %.2fx the shortest list's)",
                  duration(per_file).c_str(), growth);
    row.ours += detail;
    const bool linear = growth <= 1.3;
    if (n != longest) {
      row.goal = "linear";
      row.met = linear;
    } else {
      row.goal = "linear; <= 3.00x";
      row.met = row.met && linear;
    }
    rows.push_back(row);
  }

  const std::string one_dir = box.e() + "/one";
  testing::make_dirs(one_dir);
  std::vector<std::string> together;
  for (int i = 0; i < sizes.one_directory_files; ++i) {
    together.push_back(one_dir + numbered("/g%05d.dat", i));
    write_data_file(together.back(), kSmallFile, static_cast<unsigned>(i));
  }
  ListResult one = measure_list(box, together, sizes.list_runs, "ONEDIR.LST");
  rows.push_back(list_row(
      std::to_string(sizes.one_directory_files) + " files all from one directory of as many",
      one.time, 3.0));

  Row memory;
  memory.measure = "peak memory of a whole run (" + std::to_string(longest) + " entries)";
  char text[64];
  std::snprintf(text, sizeof text, "%.1f MiB", last.memory.ours);
  memory.ours = text;
  std::snprintf(text, sizeof text, "%.1f MiB cp", last.memory.reference);
  memory.reference = text;
  memory.ratio = "-";
  memory.goal = "<= 8 MiB";
  memory.met = last.memory.ours <= 8.0;
  rows.push_back(memory);
  return rows;
}

}  // namespace trevask::bench
