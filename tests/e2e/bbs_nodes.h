// The nodes of one BBS, for whole-program runs: drive C is c/ (node N starts
// in c/node<N>), D an ordinary disk d/, E the CD-ROM cd/; the configuration
// C:\TREVASK.CFG with WORK_DIR C:\TEMP\, the log C:\TREVASK.LOG, E processed
// under one lock, and protocol Z running the test's own driver send.sh.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace trevask::testing {

class BbsNodes : public ::testing::Test {
 protected:
  // `send_script` becomes send.sh, run with `send_args`; a locked drive is
  // given up after `abort_time` seconds.
  BbsNodes(const char* send_script, const std::string& send_args, int abort_time) {
    make_dirs(dir / "cd/files");
    make_dirs(dir / "d");
    write_file(dir / "send.sh", send_script);
    std::filesystem::permissions(dir / "send.sh", std::filesystem::perms::owner_all);
    write_file(dir / "c/trevask.cfg",
               "WORK_DIR C:\\TEMP\\\n"
               "LOG_FILE C:\\TREVASK.LOG\n"
               "PROC_DRIVE E\n"
               "LOCK_DRIVE E\n"
               "ABORT_TIME " +
                   std::to_string(abort_time) +
                   "\n"
                   "PROTOCOL Z\n"
                   "PROT_SEND " +
                   (dir / "send.sh") + " " + send_args + "\n");
  }

  // Node `node` asking for `download_spec` (without -N for node 0).
  ProgramRun node_run(int node, const std::string& download_spec) {
    const std::string home = dir / ("c/node" + std::to_string(node));
    make_dirs(home);
    ProgramRun run;
    run.argv = {TREVASK_BINARY, "-CC:\\TREVASK.CFG", "-F" + download_spec, "-TZ"};
    if (node != 0) run.argv.push_back("-N" + std::to_string(node));
    run.env["TREVASK_DRIVE_C"] = dir / "c";
    run.env["TREVASK_DRIVE_D"] = dir / "d";
    run.env["TREVASK_DRIVE_E"] = dir / "cd";
    run.cwd = home;
    return run;
  }

  TempDir dir;
};

}  // namespace trevask::testing
