#include "steps/remote.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "steps/downloads.h"
#include "support/test_session.h"
#include "ui/windows.h"

namespace trevask::testing {
namespace {

constexpr const char* kNoPromptFile = "ERROR: Can't open prompt text file";

// A link asked for by COMM_IO but not open (comm_mode 1) shows what the
// caller would be sent; without one (comm_mode 0) nothing shows.
class RemoteTest : public ::testing::Test {
 protected:
  explicit RemoteTest(uint8_t comm_mode = 1) {
    ts.caller().use_line(comm_mode, nullptr);
    ts.config().log_file = "C:\\TREVASK.LOG";
    ts.progress().processing_started();
    // The error window's image covers the online window's first line.
    ts.kit().print(ts.progress().online_window(), "\n");
  }

  // The online window's lines after the first, blanks at their ends dropped,
  // up to the last that holds anything.
  std::vector<std::string> shown() { return ts.online_lines(/*first=*/1); }
  std::string log() { return ts.log(); }

  TestSession ts{in_memory};
};

TEST_F(RemoteTest, ShowsTextUnchangedWhenALinkWasAskedFor) {
  EXPECT_EQ(ts.caller().remote_send("\n\r   100% %s %d.zip"), 0);
  EXPECT_EQ(ts.caller().remote_send("."), 0);
  EXPECT_EQ(shown(), (std::vector<std::string>{"", "   100% %s %d.zip."}));
}

TEST_F(RemoteTest, ShowsNothingWithoutALink) {
  ts.caller().use_line(0, nullptr);
  EXPECT_EQ(ts.caller().remote_send("hello"), 0);
  ts.caller().send_prompt("PROMPT");
  EXPECT_EQ(shown(), std::vector<std::string>{});
}

TEST_F(RemoteTest, LiteralPromptIsSentAsItIs) {
  ts.caller().send_prompt("");
  EXPECT_EQ(shown(), std::vector<std::string>{});
  ts.caller().send_prompt("Please wait 100%");
  EXPECT_EQ(shown(), std::vector<std::string>{"Please wait 100%"});
}

TEST_F(RemoteTest, PromptFileIsSentLineByLine) {
  const std::string long_line(300, 'x');
  ts.put("c/prompts/wait.txt",
         "Your files are on their way.\r\n\r\n" + long_line + "\r\nEnd\x1a" + "after eof");
  ts.caller().send_prompt("%C:\\PROMPTS\\WAIT.TXT");
  // Carriage returns are not sent: each line starts where the last ended.
  std::vector<std::string> lines = shown();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "Your files are on their way.");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2] + lines[3] + lines[4] + lines[5], long_line);
  EXPECT_EQ(lines[6], "End");
  EXPECT_EQ(log(), "");
  EXPECT_EQ(ts.fs().open_count(), 0u);
}

TEST_F(RemoteTest, MissingPromptFileIsReportedAndNothingSent) {
  for (const char* prompt : {"%", "%C:\\NO\\SUCH.TXT", "%C:\\"}) {
    SCOPED_TRACE(prompt);
    ts.caller().send_prompt(prompt);
    EXPECT_NE(log().find(std::string("\r\n   ") + kNoPromptFile + "\r\n"), std::string::npos);
    EXPECT_EQ(shown(), std::vector<std::string>{});
    ts.put("c/TREVASK.LOG", "");
  }
}

TEST_F(RemoteTest, ProcessingGoesOnWithoutItsPromptFile) {
  ts.config().proc_prompt = "%C:\\MISSING.TXT";
  ts.config().dl_prompt = "Starting transfer";
  ts.put("c/a.zip", "x");
  StagedFiles staged;
  EXPECT_EQ(ts.asking_for("C:\\A.ZIP").process_downloads(staged), 0);
  EXPECT_NE(log().find(kNoPromptFile), std::string::npos);
  EXPECT_EQ(staged.new_file_spec.text(), "C:\\A.ZIP");
  // Everything after the missing prompt still reached the caller.
  EXPECT_EQ(shown(), (std::vector<std::string>{"", "   A.ZIP", "Starting transfer"}));
}

}  // namespace
}  // namespace trevask::testing
