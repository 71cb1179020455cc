// The transfer step: the driver's command filled in and run by a recording
// stand-in, its window and its failures, on a node kept in memory.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/config.h"
#include "steps/reporter.h"
#include "steps/transfer.h"
#include "support/recording_processes.h"
#include "support/test_session.h"
#include "ui/windows.h"

namespace trevask {
namespace {

using testing::RecordingProcesses;
using testing::TestSession;

constexpr int kTitleRow = 7;  // default base row 1, transfer window from base + 6

// Puts a protocol together without a configuration file, holding the command both as written and
// split into program and arguments.
ProtocolDef protocol(char letter, const std::string& command) {
  return {letter, command, split_command(command)};
}

// Fills in the command line before transfer() is called, because that call makes the run's steps
// if none exist yet. The port and speed are overwritten on each call, so leaving them out makes
// them absent; the carrier speed and upload directory are not touched.
int16_t send(TestSession& t, char letter, const std::string& new_file_spec,
             std::optional<std::string> port = std::nullopt,
             std::optional<std::string> speed = std::nullopt) {
  CommandLine& cl = t.command_line();
  cl.protocol_letter = letter;
  cl.port_spec = std::move(port);
  cl.dte_speed = std::move(speed);
  return t.transfer().send_files(FileSpec::parse(new_file_spec));
}

TEST(SendFiles, DriverGetsFilledArgumentsWithHostListPath) {
  RecordingProcesses processes;
  TestSession t(testing::in_memory, {}, &processes);
  t.put("c/TREVASK.2", "");
  // Covers a macro that is a whole argument, one with text after it and two with no value:
  // "@SPEED@bps" shrinks to "bps", while "@ULDIR@" becomes an empty argument before "end".
  t.config().protocols = {protocol('Z', "driver -p @PORT@ -s @FILE@ @SPEED@bps @ULDIR@ end")};

  EXPECT_EQ(send(t, 'Z', "@C:TREVASK.2", "2", std::nullopt), 0);

  // An absent value leaves an empty argument in its place.
  ASSERT_EQ(processes.runs.size(), 1u);
  EXPECT_EQ(processes.runs[0].program, "driver");
  EXPECT_EQ(
      processes.runs[0].args,
      (std::vector<std::string>{"-p", "2", "-s", "@" + t.host("c/TREVASK.2"), "bps", "", "end"}));
}

// Checks the path conversion by itself first, then once through a whole send. An existing file
// takes the spelling it was stored with, so NAME.ZIP gives Name.zip; a leading '@' marks a list
// and is kept in front of the host path; a file that does not exist keeps its spelling as typed.
TEST(SendFiles, SingleFileBecomesItsHostPath) {
  RecordingProcesses processes;
  TestSession t(testing::in_memory, {{'e', "cd"}}, &processes);
  t.put("cd/files/Name.zip", "PK");
  struct Case {
    const char* spec;
    std::string expected;
  } cases[] = {
      {"E:\\FILES\\NAME.ZIP", t.host("cd/files/Name.zip")},
      {"@E:\\FILES\\NAME.ZIP", "@" + t.host("cd/files/Name.zip")},
      {"C:\\TEMP\\WORK1\\A.ZIP", t.host("c/TEMP/WORK1/A.ZIP")},
      // A drive that is not there: the driver gets the text and fails on it.
      {"Q:\\A.ZIP", "Q:\\A.ZIP"},
      // A requested host path outside every drive is already a host path.
      {"/srv/elsewhere/a.zip", "/srv/elsewhere/a.zip"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileSpec::parse(c.spec).host_text(t.fs().drives()), c.expected) << c.spec;
  }

  t.config().protocols = {protocol('Z', "driver @FILE@")};
  EXPECT_EQ(send(t, 'Z', "E:\\FILES\\NAME.ZIP"), 0);
  ASSERT_EQ(processes.runs.size(), 1u);
  EXPECT_EQ(processes.runs[0].args, std::vector<std::string>{t.host("cd/files/Name.zip")});
}

TEST(SendFiles, DriverExitCodeIsPassedThrough) {
  // 254 would turn into -2 if the code were narrowed to a signed byte on the way; the 16-bit
  // result holds it.
  for (int code : {0, 5, 254}) {
    RecordingProcesses processes;
    processes.exit_codes = {code};
    TestSession t(testing::in_memory, {}, &processes);
    t.config().protocols = {protocol('Z', "driver @FILE@")};
    EXPECT_EQ(send(t, 'Z', "@C:TREVASK.1"), code);
  }
}

// The reason comes from the runner; a blank PROT_SEND never reaches it.
TEST(SendFiles, DriverThatCannotStartGivesMinusOneAndTheRunnersReason) {
  struct Case {
    std::string command;
    std::string program;
    const char* reason;
  } cases[] = {
      {"/opt/bbs/driver @FILE@", "/opt/bbs/driver", "Exec format error"},
      {"", "", nullptr},  // a PROT_SEND of blanks names no program
  };
  for (const Case& c : cases) {
    RecordingProcesses processes;
    processes.exit_codes = {-1};
    processes.start_failure_reason = c.reason ? c.reason : "";
    TestSession t(testing::in_memory, {}, &processes);
    std::ostringstream echo;
    // Has to come before send(), which makes the reporter along with the other steps.
    t.set_copies({&echo, nullptr});
    t.config().protocols = {protocol('Z', c.command)};
    EXPECT_EQ(send(t, 'Z', "@C:TREVASK.1"), -1) << c.command;
    // Both cases return -1, so the count of runs is what tells them apart: one attempt for the
    // program that fails to start, none for the blank command.
    EXPECT_EQ(processes.runs.size(), c.reason ? 1u : 0u);
    // The first case reads "ERROR: Can't start protocol driver '/opt/bbs/driver'", then "PROT_SEND
    // for protocol Z: '/opt/bbs/driver': Exec format error" on an indented second line. The second
    // case has empty quotes and ends in "names no program".
    const std::string expected =
        "ERROR: Can't start protocol driver '" + c.program + "'\n   PROT_SEND for protocol Z" +
        (c.reason ? ": '" + c.program + "': " + c.reason : std::string(" names no program")) + "\n";
    EXPECT_EQ(echo.str(), expected);
  }
}

// The letter is matched in the order of the configuration: X is passed over, the first Z is taken,
// and the duplicate after it has no effect.
TEST(SendFiles, FirstProtocolWithTheLetterIsUsed) {
  RecordingProcesses processes;
  processes.exit_codes = {3};
  TestSession t(testing::in_memory, {}, &processes);
  t.config().protocols = {protocol('X', "x"), protocol('Z', "first"), protocol('Z', "second")};
  EXPECT_EQ(send(t, 'Z', "@C:TREVASK.1"), 3);
  // Only the first ran: neither the second nor the other letter's.
  ASSERT_EQ(processes.runs.size(), 1u);
  EXPECT_EQ(processes.runs[0].program, "first");
}

TEST(SendFiles, UndefinedLetterIsReportedAndLeavesTransferWindowOpen) {
  RecordingProcesses processes;
  TestSession t(testing::in_memory, {}, &processes);
  // A log of its own name, so that the message can be read back below as "c/ERRORS.LOG".
  t.config().log_file = "C:\\ERRORS.LOG";
  t.config().protocols = {protocol('X', "x")};

  EXPECT_EQ(send(t, 'Z', "@C:TREVASK.1"), 200);

  EXPECT_TRUE(processes.runs.empty()) << "no driver may run";
  // Columns 2 to 34, both included, are the 33 characters of the title with its blanks.
  EXPECT_EQ(t.kit().screen().text(kTitleRow, 2, 34), " Transferring Files:  Protocol Z ");
  EXPECT_NE(t.kit().screen().text(12).find("ERROR: Undefined protocol 'Z'"), std::string::npos);
  EXPECT_NE(t.get("c/ERRORS.LOG").find("ERROR: Undefined protocol 'Z'"), std::string::npos);
  // The active window is identified by its place: its interior must be the transfer window's
  // rectangle less one cell of border on each side. An error window still active, or a transfer
  // window already closed, would not fit.
  const Rect open = t.kit().interior(t.kit().active());
  const Rect transfer = window_rect(WindowId::transfer, t.config().screen_base_row);
  EXPECT_EQ(open.top, transfer.top + 1);
  EXPECT_EQ(open.bottom, transfer.bottom - 1);
  EXPECT_EQ(open.left, transfer.left + 1);
  EXPECT_EQ(open.right, transfer.right - 1);
}

TEST(SendFiles, DriverRunsCapturedInTitledTransferWindowThatClosesAfter) {
  TestSession t(testing::in_memory);
  // Looks at the screen while the driver "runs".
  RecordingProcesses processes;
  processes.exit_codes = {9};
  std::string title_row;
  // The title has to be copied during the run, because the window is gone again once send()
  // returns.
  processes.during = [&] { title_row = t.kit().screen().text(kTitleRow); };
  t.set_processes(processes);
  t.config().protocols = {protocol('Z', "sz-adapter @FILE@ @PORT@")};
  const std::string before = t.screen_row(kTitleRow);

  EXPECT_EQ(send(t, 'Z', "@C:TREVASK.1", "/dev/ttyS0"), 9);

  ASSERT_EQ(processes.runs.size(), 1u);
  EXPECT_TRUE(processes.runs[0].direct);
  EXPECT_EQ(processes.runs[0].program, "sz-adapter");
  EXPECT_EQ(processes.runs[0].args,
            (std::vector<std::string>{"@" + t.host("c/TREVASK.1"), "/dev/ttyS0"}));
  EXPECT_EQ(processes.captured, std::vector<bool>{true});
  EXPECT_EQ(title_row.substr(2, 33), " Transferring Files:  Protocol Z ");
  // 0xDA is the upper left corner of a single-line box in code page 437. Without the cast it would
  // compare as -38 where char is signed.
  EXPECT_EQ(static_cast<unsigned char>(title_row[1]), 0xDA);
  EXPECT_EQ(t.screen_row(kTitleRow), before) << "the window is closed after the run";
  // The macros are filled in on a copy: the configured arguments still hold them, ready for
  // another send.
  EXPECT_EQ(t.config().protocols[0].send_vector.args,
            (std::vector<std::string>{"@FILE@", "@PORT@"}));
}

}  // namespace
}  // namespace trevask
