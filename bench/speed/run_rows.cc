// Whole runs as a sysop's nodes see them: many nodes at once in one lock
// group against the same copies made one after another by cp(1), and the
// time a run takes to start the protocol driver against starting the
// driver directly.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "speed/rows.h"
#include "speed/sandbox.h"

namespace trevask::bench {
namespace {

// The stamp a driver started by --stamp left, in seconds_now()'s reckoning.
double stamp_in(const std::string& path) {
  const std::string text = testing::read_file(path);
  if (text.empty()) fail("the driver left no stamp in " + path);
  ::unlink(path.c_str());
  return std::strtod(text.c_str(), nullptr);
}

}  // namespace

Row nodes_row(const Sizes& sizes) {
  Sandbox box({});
  std::vector<std::string> files;
  for (int i = 0; i < sizes.node_files; ++i) {
    files.push_back(box.e() + "/popular" + std::to_string(i) + ".bin");
    write_data_file(files.back(), static_cast<std::size_t>(sizes.node_file_mib) << 20,
                    static_cast<unsigned>(i));
  }
  // Every node asks for the same popular files, which stay in the cache.
  const std::string work = box.scratch() + "/work";
  std::vector<std::string> copy = {"cp", "--preserve=timestamps"};
  copy.insert(copy.end(), files.begin(), files.end());
  copy.push_back(work);

  SideBySide t = alternate(
      sizes.node_runs, [&] { return box.run_nodes(sizes.nodes, files); },
      [&] {
        const double start = seconds_now();
        for (int n = 0; n < sizes.nodes; ++n) {
          if (run_child({"mkdir", work}, box.scratch()).exit_code != 0) fail("mkdir failed");
          if (run_child(copy, box.scratch()).exit_code != 0) fail("cp failed");
          if (run_child({"rm", "-r", work}, box.scratch()).exit_code != 0) fail("rm failed");
        }
        return seconds_now() - start;
      },
      [] { ::sync(); });

  Row row;
  const int copies = sizes.nodes * sizes.node_files;
  row.measure = std::to_string(sizes.nodes) + " nodes at once in one lock group, " +
                std::to_string(sizes.node_files) + " files of " +
                std::to_string(sizes.node_file_mib) + " MiB each";
  row.ours = duration(t.ours);
  row.reference = duration(t.reference) + " the " + std::to_string(copies) +
                  " copies one node after another by cp + rm";
  const double ratio = t.ours / t.reference;
  row.ratio = times(ratio);
  row.goal = "<= 1.15x";
  row.met = ratio <= 1.15;
  return row;
}

Row start_row(const Sizes& sizes, const std::string& self) {
  const std::string stamp = testing::TempDir().path() + ".stamp";
  Sandbox box({.driver = self + " --stamp " + stamp});
  const std::string small = box.e() + "/SMALL.TXT";
  write_data_file(small, 1000, 1);

  SideBySide t = alternate(
      sizes.start_runs,
      [&] {
        const ChildRun run = box.run(small);
        return stamp_in(stamp) - run.started;
      },
      [&] {
        const ChildRun run = run_child({self, "--stamp", stamp, small}, box.scratch());
        if (run.exit_code != 0) fail("the driver on its own failed");
        return stamp_in(stamp) - run.started;
      });

  Row row;
  row.measure = "from start to the driver's start, one small file";
  row.ours = duration(t.ours);
  row.reference = duration(t.reference) + " the driver started directly";
  const double more = t.ours - t.reference;
  row.ratio = "+" + duration(more);
  row.goal = "<= 5 ms more";
  row.met = more <= 5e-3;
  return row;
}

}  // namespace trevask::bench
