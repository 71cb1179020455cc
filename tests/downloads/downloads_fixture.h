// The test node set up for download processing.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "steps/downloads.h"
#include "support/recording_processes.h"
#include "support/test_session.h"

namespace trevask::testing {

// Another node that holds the lock file `host_path` for as long as the
// result lives: a live node, which keeps its flock on it.
inline LockFile live_lock(const std::string& host_path) {
  LockFile lock;
  EXPECT_EQ(LockFile::take(host_path, kSharedFileMode, lock), LockTake::taken);
  return lock;
}

// A node as download processing sees it: drives C, D and E (the CD-ROM, in
// "cd"), WORK_DIR C:\TEMP\, the log C:\TREVASK.LOG, E a processing drive,
// and the remote link asked for but not open, so that what the caller is
// told shows in the online user window.
class NodeSession : public TestSession {
 public:
  explicit NodeSession(int16_t node = 0, Processes* processes = nullptr)
      : TestSession({{'D', "d"}, {'E', "cd"}}, processes) {
    set_up(node);
  }
  // The same node over a tree in memory.
  explicit NodeSession(InMemory, int16_t node = 0, Processes* processes = nullptr)
      : TestSession(in_memory, {{'D', "d"}, {'E', "cd"}}, processes) {
    set_up(node);
  }

 private:
  void set_up(int16_t node) {
    Config& settings = config();
    settings.work_dir = "C:\\TEMP\\";
    settings.log_file = "C:\\TREVASK.LOG";
    // Filled, not assigned from "E": GCC 12 misreads the inlined copy of a
    // one-character literal as an overlapping one (-Wrestrict, Release).
    settings.proc_drives.assign(1, 'E');
    command_line().node_number = node;
    caller().use_line(kLinkAsked, nullptr);
  }
};

}  // namespace trevask::testing
