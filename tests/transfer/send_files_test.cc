#include <gtest/gtest.h>

#include <filesystem>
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

using testing::TestSession;

constexpr int kTitleRow = 7;  // default base row 1, transfer window from base + 6

ProtocolDef protocol(char letter, const std::string& command) {
  return {letter, command, split_command(command)};
}

// A driver that writes each argument it got on a line of its own, in
// brackets, and exits with `exit_code`.
std::string recording_driver(const TestSession& t, const std::string& name, int exit_code) {
  const std::string path = t.dir() / name;
  testing::write_file(path,
                      "#!/bin/sh\n"
                      "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$0.args\"\n"
                      "exit " +
                          std::to_string(exit_code) + "\n");
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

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
  TestSession t;
  testing::write_file(t.dir() / "c/TREVASK.2", "");
  const std::string driver = recording_driver(t, "driver", 0);
  t.config().protocols = {protocol('Z', driver + " -p @PORT@ -s @FILE@ @SPEED@bps @ULDIR@ end")};

  EXPECT_EQ(send(t, 'Z', "@C:TREVASK.2", "2", std::nullopt), 0);

  // An absent value leaves an empty argument in its place.
  EXPECT_EQ(testing::read_file(driver + ".args"),
            "[-p]\n[2]\n[-s]\n[@" + t.dir() / "c/TREVASK.2" + "]\n[bps]\n[]\n[end]\n");
}

TEST(SendFiles, SingleFileBecomesItsHostPath) {
  TestSession t({{'e', "cd"}});
  testing::write_file(t.dir() / "cd/files/Name.zip", "PK");
  struct Case {
    const char* spec;
    std::string expected;
  } cases[] = {
      {"E:\\FILES\\NAME.ZIP", t.dir() / "cd/files/Name.zip"},
      {"@E:\\FILES\\NAME.ZIP", "@" + t.dir() / "cd/files/Name.zip"},
      {"C:\\TEMP\\WORK1\\A.ZIP", t.dir() / "c/TEMP/WORK1/A.ZIP"},
      // A drive that is not there: the driver gets the text and fails on it.
      {"Q:\\A.ZIP", "Q:\\A.ZIP"},
      // A requested host path outside every drive is already a host path.
      {"/srv/elsewhere/a.zip", "/srv/elsewhere/a.zip"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileSpec::parse(c.spec).host_text(t.fs().drives()), c.expected) << c.spec;
  }

  const std::string driver = recording_driver(t, "driver", 0);
  t.config().protocols = {protocol('Z', driver + " @FILE@")};
  EXPECT_EQ(send(t, 'Z', "E:\\FILES\\NAME.ZIP"), 0);
  EXPECT_EQ(testing::read_file(driver + ".args"), "[" + t.dir() / "cd/files/Name.zip" + "]\n");
}

TEST(SendFiles, DriverExitCodeIsPassedThrough) {
  for (int code : {0, 5, 254}) {
    TestSession t;
    t.config().protocols = {protocol('Z', recording_driver(t, "driver", code) + " @FILE@")};
    EXPECT_EQ(send(t, 'Z', "@C:TREVASK.1"), code);
  }
}

TEST(SendFiles, DriverThatCannotStartGivesMinusOneAndIsReportedByNameAndReason) {
  struct Case {
    std::string command;
    std::string program;
    const char* reason;
  } cases[] = {
      {"/nonexistent/driver @FILE@", "/nonexistent/driver", "No such file or directory"},
      {"trevask-no-such-driver @FILE@", "trevask-no-such-driver", "No such file or directory"},
      {"", "", nullptr},                                 // a PROT_SEND of blanks names no program
      {"@SELF@ @FILE@", "@SELF@", "Permission denied"},  // there, without its run bit
  };
  for (Case& c : cases) {
    TestSession t;
    std::ostringstream echo;
    t.set_copies({&echo, nullptr});
    if (c.program == "@SELF@") {
      c.program = t.dir() / "driver";
      testing::write_file(c.program, "#!/bin/sh\nexit 0\n");
      c.command = c.program + " @FILE@";
    }
    t.config().protocols = {protocol('Z', c.command)};
    EXPECT_EQ(send(t, 'Z', "@C:TREVASK.1"), -1) << c.command;
    const std::string expected =
        "ERROR: Can't start protocol driver '" + c.program + "'\n   PROT_SEND for protocol Z" +
        (c.reason ? ": '" + c.program + "': " + c.reason : std::string(" names no program")) + "\n";
    EXPECT_EQ(echo.str(), expected);
  }
}

TEST(SendFiles, FirstProtocolWithTheLetterIsUsed) {
  TestSession t;
  t.config().protocols = {protocol('X', recording_driver(t, "x", 1)),
                          protocol('Z', recording_driver(t, "first", 3)),
                          protocol('Z', recording_driver(t, "second", 4))};
  EXPECT_EQ(send(t, 'Z', "@C:TREVASK.1"), 3);
  EXPECT_TRUE(testing::file_exists(t.dir() / "first.args"));
  EXPECT_FALSE(testing::file_exists(t.dir() / "second.args"));
  EXPECT_FALSE(testing::file_exists(t.dir() / "x.args"));
}

TEST(SendFiles, UndefinedLetterIsReportedAndLeavesTransferWindowOpen) {
  TestSession t;
  t.config().log_file = "C:\\ERRORS.LOG";
  t.config().protocols = {protocol('X', recording_driver(t, "x", 0))};

  EXPECT_EQ(send(t, 'Z', "@C:TREVASK.1"), 200);

  EXPECT_FALSE(testing::file_exists(t.dir() / "x.args")) << "no driver may run";
  EXPECT_EQ(t.kit().screen().text(kTitleRow, 2, 34), " Transferring Files:  Protocol Z ");
  EXPECT_NE(t.kit().screen().text(12).find("ERROR: Undefined protocol 'Z'"), std::string::npos);
  EXPECT_NE(testing::read_file(t.dir() / "c/ERRORS.LOG").find("ERROR: Undefined protocol 'Z'"),
            std::string::npos);
  const Rect open = t.kit().interior(t.kit().active());
  const Rect transfer = window_rect(WindowId::transfer, t.config().screen_base_row);
  EXPECT_EQ(open.top, transfer.top + 1);
  EXPECT_EQ(open.bottom, transfer.bottom - 1);
  EXPECT_EQ(open.left, transfer.left + 1);
  EXPECT_EQ(open.right, transfer.right - 1);
}

TEST(SendFiles, DriverRunsCapturedInTitledTransferWindowThatClosesAfter) {
  TestSession t;
  // Looks at the screen while the driver "runs".
  testing::RecordingProcesses processes;
  processes.exit_codes = {9};
  std::string title_row;
  processes.during = [&] { title_row = t.kit().screen().text(kTitleRow); };
  t.set_processes(processes);
  t.config().protocols = {protocol('Z', "sz-adapter @FILE@ @PORT@")};
  const std::string before = t.screen_row(kTitleRow);

  EXPECT_EQ(send(t, 'Z', "@C:TREVASK.1", "/dev/ttyS0"), 9);

  ASSERT_EQ(processes.runs.size(), 1u);
  EXPECT_TRUE(processes.runs[0].direct);
  EXPECT_EQ(processes.runs[0].program, "sz-adapter");
  EXPECT_EQ(processes.runs[0].args,
            (std::vector<std::string>{"@" + t.dir() / "c/TREVASK.1", "/dev/ttyS0"}));
  EXPECT_EQ(processes.captured, std::vector<bool>{true});
  EXPECT_EQ(title_row.substr(2, 33), " Transferring Files:  Protocol Z ");
  EXPECT_EQ(static_cast<unsigned char>(title_row[1]), 0xDA);
  EXPECT_EQ(t.screen_row(kTitleRow), before) << "the window is closed after the run";
  EXPECT_EQ(t.config().protocols[0].send_vector.args,
            (std::vector<std::string>{"@FILE@", "@PORT@"}));
}

}  // namespace
}  // namespace trevask
