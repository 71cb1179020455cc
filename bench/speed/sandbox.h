// A BBS node laid out for whole runs of the built program: drive C (the
// node's disk, with WORK_DIR C:\TEMP\ and the node's current directory
// c/node1), drive E (the "CD-ROM" under processing and lock), a protocol
// driver that does nothing, and optionally a ZIP archiver with the
// advertisement and a comment read through "<".
#pragma once

#include <string>
#include <vector>

#include "speed/measure.h"
#include "support/temp_dir.h"

namespace trevask::bench {

struct SandboxSetup {
  int disk_buffer = 4096;
  bool zip_archiver = false;
  // The protocol driver's command, before @FILE@.
  std::string driver = "true";
};

class Sandbox {
 public:
  explicit Sandbox(const SandboxSetup& setup);

  // Host paths of the two drives' roots.
  std::string c() const { return dir_ / "c"; }
  std::string e() const { return dir_ / "cd"; }
  std::string ad_file() const { return dir_ / "c/AD.TXT"; }
  std::string comment_file() const { return dir_ / "c/COMMENT.TXT"; }
  // A scratch directory on the same file system, for the references.
  std::string scratch() const { return dir_ / "scratch"; }

  // Writes the download list `name` in the node's directory, one host path
  // a line, and returns its host path.
  std::string write_list(const std::string& name, const std::vector<std::string>& paths) const;

  // One whole run of node 1 for `download_spec`; stops the benchmark unless
  // it ended with the driver's 0, logged nothing and cleaned up.
  ChildRun run(const std::string& download_spec) const;

  // Whole runs of nodes 1 to `nodes` all at once, each for `paths` (a list
  // in the node's own directory), as a sysop's nodes run in one lock group;
  // stops the benchmark unless every run ended with the driver's 0, logged
  // nothing and cleaned up. The time from the first start to the last end.
  double run_nodes(int nodes, const std::vector<std::string>& paths) const;

 private:
  testing::TempDir dir_;
};

// Fills `path` with `bytes` bytes that no archive test recognises.
void write_data_file(const std::string& path, std::size_t bytes, unsigned seed);

}  // namespace trevask::bench
