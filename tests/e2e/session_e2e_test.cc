// The session's own exits, run through the built program.
#include <gtest/gtest.h>

#include <string>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace trevask {
namespace {

using testing::ProgramRun;
using testing::run_program;
using testing::TempDir;

std::string rule() {
  return std::string("\xC3") + std::string(27, '\xC4');
}

struct SessionExit {
  const char* name;
  std::string config;
  std::vector<std::string> args;  // after -C
  int exit_code;
  const char* logged;  // the message line of the log entry, or null
};

void PrintTo(const SessionExit& c, std::ostream* os) {
  *os << c.name;
}

class SessionExitTest : public ::testing::TestWithParam<SessionExit> {};

TEST_P(SessionExitTest, EndsWithItsCodeAndLogsItsMessage) {
  const SessionExit& c = GetParam();
  TempDir dir;
  testing::write_file(dir / "trevask.cfg", "LOG_FILE C:\\ERRORS.LOG\n" + c.config);
  ProgramRun run;
  // -C is upper-cased; the lower-case host file is still found.
  run.argv = {TREVASK_BINARY, "-Cc:\\trevask.cfg"};
  run.argv.insert(run.argv.end(), c.args.begin(), c.args.end());
  run.env["TREVASK_DRIVE_C"] = dir.path();
  run.cwd = dir.path();
  run.fake_date = "2003-07-04 14:03:22";
  testing::ProgramResult result = run_program(run);

  EXPECT_EQ(result.exit_code, c.exit_code) << result.output;
  std::string log = testing::read_file(dir / "ERRORS.LOG");
  if (c.logged) {
    // The entry is stamped after the pause, so some seconds past the start;
    // the date fields are what matter (the year after 1999 prints as 103).
    const std::string head = "Trevask 1.32  Node: 7  Session: 07-04-103 14:03:";
    ASSERT_EQ(log.substr(0, head.size()), head) << log;
    std::string seconds = log.substr(head.size(), 2);
    EXPECT_GE(std::stoi(seconds), 22);
    EXPECT_LT(std::stoi(seconds), 50);
    EXPECT_EQ(log.substr(head.size() + 2), " " + rule() + "\r\n   " + c.logged + "\r\n");
  } else {
    EXPECT_EQ(log, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Exits, SessionExitTest,
    ::testing::Values(SessionExit{"NoDownloadFile",
                                  "",
                                  {"-TZ", "-N7"},
                                  103,
                                  "ERROR: No download file (or batch list file) specified"},
                      SessionExit{"NoProtocolLetter",
                                  "",
                                  {"-FA.ZIP", "-T", "-N7"},
                                  104,
                                  "ERROR: No transfer protocol specified"},
                      SessionExit{"ZeroDiskBuffer",
                                  "DISK_BUFFER 0\n",
                                  {"-FA.ZIP", "-TZ", "-N7"},
                                  110,
                                  "ERROR: Insufficient memory (disk buffer)"},
                      // Checked in order: the disk buffer before the missing -F.
                      SessionExit{"DiskBufferBeforeDownloadFile",
                                  "DISK_BUFFER 0\n",
                                  {"-TZ", "-N7"},
                                  110,
                                  "ERROR: Insufficient memory (disk buffer)"},
                      SessionExit{"UndefinedProtocol",
                                  "",
                                  {"-FC:\\A.TXT", "-TQ", "-N7"},
                                  200,
                                  "ERROR: Undefined protocol 'Q'"}),
    [](const ::testing::TestParamInfo<SessionExit>& info) { return info.param.name; });

// COMM_IO asks for a link but no port was named: reported, and the run goes on.
TEST(SessionE2e, LinkWithoutPortInformationIsReportedAndTheRunGoesOn) {
  TempDir dir;
  testing::write_file(dir / "A.TXT", "plain");
  testing::write_file(dir / "send.sh", "#!/bin/sh\nexit 7\n");
  testing::write_file(
      dir / "trevask.cfg",
      "LOG_FILE C:\\ERRORS.LOG\nCOMM_IO Y\nPROTOCOL Z\nPROT_SEND " + dir / "send.sh" + " @FILE@\n");
  ProgramRun run;
  run.argv = {"sh", "-c",
              "chmod +x send.sh && exec " + std::string(TREVASK_BINARY) +
                  " -CC:\\TREVASK.CFG -FC:\\A.TXT -TZ -N7"};
  run.env["TREVASK_DRIVE_C"] = dir.path();
  run.cwd = dir.path();
  run.fake_date = "2003-07-04 14:03:22";
  testing::ProgramResult result = run_program(run);
  EXPECT_EQ(result.exit_code, 7) << result.output;
  EXPECT_NE(testing::read_file(dir / "ERRORS.LOG")
                .find("   ERROR: No communication information defined...continuing\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace trevask
