// The transfer step with the host's own process runner: what it says of a
// protocol driver that cannot be started.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "core/config.h"
#include "steps/transfer.h"
#include "support/test_session.h"

namespace trevask {
namespace {

using testing::TestSession;

ProtocolDef protocol(char letter, const std::string& command) {
  return {letter, command, split_command(command)};
}

int16_t send(TestSession& t, char letter, const std::string& new_file_spec) {
  t.command_line().protocol_letter = letter;
  return t.transfer().send_files(FileSpec::parse(new_file_spec));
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

}  // namespace
}  // namespace trevask
