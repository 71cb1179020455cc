// The test node set up for download processing.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "steps/downloads.h"
#include "support/memory_dos_fs.h"
#include "support/recording_processes.h"
#include "support/test_session.h"

namespace trevask::testing {

// Another node on the disk of `node` (a node in memory) that holds the lock
// file `dos_path` for as long as the result lives.
inline LockFile live_lock(TestSession& node, std::string_view dos_path) {
  MemoryDosFs other(node.memory().drives(), node.memory().tree());
  LockFile lock;
  EXPECT_EQ(other.take_lock(dos_path, lock), LockTake::taken);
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
