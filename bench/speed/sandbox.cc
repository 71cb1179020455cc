/*
 * Lays out a temporary directory as the drives of a BBS node, writes a configuration for it and
 * runs the built program there. The constructor creates the tree and an empty log; run and
 * run_nodes then start TREVASK_BINARY with both drive roots in its environment. Afterwards they
 * check the exit code, the log and the work area, and any failed check ends the benchmark. The log
 * is shared by all runs of one Sandbox and is not emptied between them, so it has to stay empty
 * throughout.
 */
#include "speed/sandbox.h"

#include <fstream>
#include <map>
#include <vector>

namespace trevask::bench {

Sandbox::Sandbox(const SandboxSetup& setup) {
  testing::make_dirs(dir_ / "c/node1");
  testing::make_dirs(dir_ / "c/TEMP");
  testing::make_dirs(dir_ / "cd");
  testing::make_dirs(dir_ / "scratch");
  testing::write_file(ad_file(), "Downloaded from The Example BBS\r\n");
  testing::write_file(comment_file(), "Visit The Example BBS\n");
  std::string config =
      "WORK_DIR C:\\TEMP\\\n"
      "LOG_FILE C:\\TREVASK.LOG\n"
      "DISK_BUFFER " +
      std::to_string(setup.disk_buffer) +
      "\n"
      "PROC_DRIVE E\n"
      "LOCK_DRIVE E\n";
  if (setup.zip_archiver) {
    config +=
        "BBS_AD_FILE C:\\AD.TXT\n"
        "COMMENT_ARC Y\n"
        "ARCHIVER\n"
        "ARC_EXT ZIP\n"
        "ARC_ADD zip -j -q @ARCHIVE@ @FILE@\n"
        "ARC_COMMENT zip -q -z @ARCHIVE@ < " +
        comment_file() +
        "\n"
        "ARC_ERR 0\n";
  }
  // The driver's command goes in as given, with @FILE@ as its last argument, so `setup.driver` may
  // carry arguments of its own.
  config +=
      "PROTOCOL Z\n"
      "PROT_SEND " +
      setup.driver + " @FILE@\n";
  testing::write_file(dir_ / "c/TREVASK.CFG", config);
  testing::write_file(dir_ / "c/TREVASK.LOG", "");
}

std::string Sandbox::write_list(const std::string& name,
                                const std::vector<std::string>& paths) const {
  std::string text;
  for (const std::string& path : paths) text += path + "\n";
  const std::string list = dir_ / ("c/node1/" + name);
  testing::write_file(list, text);
  return list;
}

ChildRun Sandbox::run(const std::string& download_spec) const {
  const std::string output = dir_ / "output.txt";
  ChildRun run =
      run_child({TREVASK_BINARY, "-CC:\\TREVASK.CFG", "-F" + download_spec, "-TZ", "-N1"},
                dir_ / "c/node1", {{"TREVASK_DRIVE_C", c()}, {"TREVASK_DRIVE_E", e()}}, output);
  if (run.exit_code != 0) {
    fail("the run for " + download_spec + " ended with " + std::to_string(run.exit_code), output);
  }
  if (!testing::read_file(dir_ / "c/TREVASK.LOG").empty()) {
    fail("the run for " + download_spec + " logged an error", dir_ / "c/TREVASK.LOG");
  }
  // WORK1 belongs to the node number passed as -N1.
  if (testing::file_exists(dir_ / "c/TEMP/WORK1")) fail("the run left its work area behind");
  return run;
}

double Sandbox::run_nodes(int nodes, const std::vector<std::string>& paths) const {
  std::string text;
  for (const std::string& path : paths) text += path + "\n";
  // Directories and lists are all written before the first start, which keeps them out of the
  // measured time.
  for (int n = 1; n <= nodes; ++n) {
    const std::string node = "c/node" + std::to_string(n);
    testing::make_dirs(dir_ / node);
    testing::write_file(dir_ / (node + "/NODES.LST"), text);
  }
  const std::map<std::string, std::string> env = {{"TREVASK_DRIVE_C", c()},
                                                  {"TREVASK_DRIVE_E", e()}};
  std::vector<StartedChild> started;
  for (int n = 1; n <= nodes; ++n) {
    const std::string node = dir_ / ("c/node" + std::to_string(n));
    // Each node has its own output file, since start_child truncates the one it is given.
    started.push_back(start_child({TREVASK_BINARY, "-CC:\\TREVASK.CFG", "-F@" + node + "/NODES.LST",
                                   "-TZ", "-N" + std::to_string(n)},
                                  node, env, node + "/output.txt"));
  }
  // Waiting in node order does not distort the total: a node that ended early is simply reaped
  // later, and the loop ends only when all have ended.
  for (int n = 1; n <= nodes; ++n) {
    const ChildRun run = finish_child(started[static_cast<std::size_t>(n - 1)]);
    if (run.exit_code != 0) {
      fail("node " + std::to_string(n) + " ended with " + std::to_string(run.exit_code),
           dir_ / ("c/node" + std::to_string(n) + "/output.txt"));
    }
  }
  // Read before the remaining checks, so they do not count. front() needs at least one node.
  const double seconds = seconds_now() - started.front().started;
  if (!testing::read_file(dir_ / "c/TREVASK.LOG").empty()) {
    fail("a node logged an error", dir_ / "c/TREVASK.LOG");
  }
  for (int n = 1; n <= nodes; ++n) {
    if (testing::file_exists(dir_ / ("c/TEMP/WORK" + std::to_string(n)))) {
      fail("node " + std::to_string(n) + " left its work area behind");
    }
  }
  return seconds;
}

void write_data_file(const std::string& path, std::size_t bytes, unsigned seed) {
  // The file repeats one block of at most 1 MiB, so large files need little memory. With 0 bytes
  // the block is empty, the write loop never runs and the file stays empty.
  std::vector<char> block(std::min<std::size_t>(bytes, 1 << 20));
  // Text-like bytes: never an archive signature, never an FE trailer.
  for (std::size_t i = 0; i < block.size(); ++i) {
    // With seed 0, i = 0 gives 'a', i = 1 gives 'h' and i = 251 gives (1757 + 1) % 26 = 16, 'q'.
    // Seeds 0 to 25 give different contents; 26 repeats 0.
    block[i] = static_cast<char>('a' + (i * 7 + i / 251 + seed) % 26);
  }
  std::ofstream out(path, std::ios::binary);
  for (std::size_t done = 0; done < bytes; done += block.size()) {
    // The last piece is cut to what remains: 2.5 MiB goes out as 1, 1 and 0.5 MiB.
    out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), bytes - done)));
  }
  if (!out) fail("cannot write " + path);
}

}  // namespace trevask::bench
