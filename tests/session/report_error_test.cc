#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "session/error_report_text.h"
#include "steps/reporter.h"
#include "support/memory_dos_fs.h"
#include "support/test_session.h"

namespace trevask {
namespace {

using testing::centred;
using testing::entry;
using testing::TestSession;
using testing::window_line;

TEST(ReportError, ShowsMessageSoundsPausesAndLogs) {
  TestSession t{testing::in_memory};
  // Upper-cased in the configuration, found in the host's lower-case folder.
  t.config().log_file = "C:\\BBS\\TREVASK.LOG";
  t.memory().make_dirs("C:\\bbs");
  t.command_line().node_number = 3;

  t.reporter().report_error("ERROR: Can't copy requested file 'A%S.ZIP'");

  EXPECT_EQ(window_line(t, 12), centred("ERROR: Can't copy requested file 'A%S.ZIP'"));
  EXPECT_EQ(window_line(t, 13), centred("Pausing for 5 seconds..."));
  EXPECT_EQ(t.kit().screen().at(11, 9).attr, 0x4F);
  EXPECT_EQ(t.kit().screen().at(12, 9).ch, 0xB3);
  // The tone (six ticks of the 18.2 Hz clock) and the pause.
  EXPECT_EQ(t.clock().delays, (std::vector<int>{329, 5000}));
  EXPECT_EQ(t.get("c/bbs/TREVASK.LOG"),
            entry("07-04-95 14:03:22", 3, "ERROR: Can't copy requested file 'A%S.ZIP'"));
}

TEST(ReportError, HeadlessRunAlsoWritesEachReportWhereTheSysopReadsIt) {
  TestSession t{testing::in_memory};
  std::ostringstream echo;
  t.set_copies({&echo, nullptr});
  t.reporter().report_error("ERROR: Can't open COM port");
  t.reporter().report_error("ERROR: Can't open prompt text file");
  EXPECT_EQ(echo.str(), "ERROR: Can't open COM port\nERROR: Can't open prompt text file\n");
  EXPECT_EQ(window_line(t, 12), centred("ERROR: Can't open prompt text file")) << "shown as ever";
}

TEST(ReportError, YearFieldIsYearsSince1900) {
  struct Case {
    int year;
    const char* field;
  } cases[] = {{1999, "99"}, {2003, "103"}, {2026, "126"}};
  for (const Case& c : cases) {
    TestSession t{testing::in_memory};
    t.config().log_file = "C:\\ERR.LOG";
    t.clock().now = {c.year, 1, 2, 3, 4, 5};
    t.reporter().report_error("x");
    EXPECT_EQ(t.get("c/ERR.LOG"), entry(std::string("01-02-") + c.field + " 03:04:05", 0, "x"))
        << c.year;
  }
}

TEST(ReportError, EmptyLogFileTouchesNothing) {
  TestSession t{testing::in_memory};
  t.reporter().report_error("ERROR: No transfer protocol specified");
  EXPECT_EQ(t.clock().delays, (std::vector<int>{329, 5000}));
  EXPECT_EQ(window_line(t, 12), centred("ERROR: No transfer protocol specified"));
  EXPECT_EQ(t.fs().find_files("C:\\*.*"), std::vector<std::string>{}) << "no file made on drive C";
}

TEST(ReportError, TwoCallsAppendTwoEntriesInOrderAndLongMessagesWhole) {
  TestSession t{testing::in_memory};
  t.config().log_file = "C:\\ERR.LOG";
  std::string long_message = "ERROR: Can't copy requested file '" + std::string(300, 'n') + "'";
  t.reporter().report_error("first");
  t.reporter().report_error(long_message);
  EXPECT_EQ(t.get("c/ERR.LOG"),
            entry("07-04-95 14:03:22", 0, "first") + entry("07-04-95 14:03:22", 0, long_message));
}

// A disk that fills up in the middle of an entry: the log keeps what it
// held, never half an entry, and the operator is told.
TEST(ReportError, AnEntryThatDoesNotFitIsCutBackAndShown) {
  TestSession t{testing::in_memory};
  t.config().log_file = "C:\\ERR.LOG";
  const std::string older = entry("07-04-95 14:03:22", 0, "older");
  t.put("c/ERR.LOG", older);
  t.memory().fill_disk_after(20);
  t.reporter().report_error("does not fit");
  EXPECT_EQ(window_line(t, 12), centred("ERROR: Can't write to log file"));
  EXPECT_EQ(window_line(t, 13), centred("Pausing for 3 seconds..."));
  EXPECT_EQ(t.clock().delays.back(), 3000);
  EXPECT_EQ(t.get("c/ERR.LOG"), older);
  t.memory().fill_disk_after(1 << 20);
  // The next entry, with room again, follows the older one directly.
  t.reporter().report_error("fits");
  EXPECT_EQ(t.get("c/ERR.LOG"), older + entry("07-04-95 14:03:22", 0, "fits"));
}

// Another node on the same disk, holding a file open against all others.
struct HeldByAnotherNode {
  HeldByAnotherNode(TestSession& t, std::string_view dos_path)
      : node(t.memory().drives(), t.memory().tree()),
        file(node.open(dos_path, Access::read, Share::deny_all)) {}
  testing::MemoryDosFs node;
  DosFile file;
};

// Another node holds the log under a lock that denies writing.
TEST(ReportError, LockedLogGivesThreeAttemptsAndTheExtraLines) {
  TestSession t{testing::in_memory};
  t.config().log_file = "C:\\ERR.LOG";
  t.put("c/ERR.LOG", "older entry\r\n");
  HeldByAnotherNode holder(t, "C:\\ERR.LOG");
  ASSERT_TRUE(holder.file.is_open());

  t.reporter().report_error("lost message");
  holder.file.close();

  EXPECT_EQ(t.clock().delays, (std::vector<int>{329, 5000, 500, 500, 500, 3000}));
  // Two more lines scrolled the message out of the two-line window.
  EXPECT_EQ(window_line(t, 12), centred("ERROR: Can't open/lock log file"));
  EXPECT_EQ(window_line(t, 13), centred("Pausing for 3 seconds..."));
  EXPECT_EQ(t.get("c/ERR.LOG"), "older entry\r\n");
}

struct RecordingJournal : Journal {
  void write(Weight weight, std::string_view text) override {
    lines.push_back((weight == Weight::error ? "E " : "N ") + std::string(text));
  }
  std::vector<std::string> lines;
};

// The detail goes to the window's bottom line and the journal; the log's
// entry keeps its two lines.
TEST(ReportError, DetailGoesToTheWindowAndTheJournalAndTheLogKeepsItsForm) {
  TestSession t{testing::in_memory};
  RecordingJournal journal;
  t.set_copies({nullptr, &journal});
  t.command_line().node_number = 5;
  t.config().log_file = "C:\\ERR.LOG";
  t.reporter().report_error("ERROR: Archiver failed to insert BBS ad in 'A.ZIP'",
                            "BBS_AD_FILE /bbs/ad.txt: No such file or directory");

  EXPECT_EQ(t.kit().screen().text(14, 10, 68),
            "\xC4\xC4\xC4 BBS_AD_FILE /bbs/ad.txt: No such file or directory \xC4\xC4\xC4\xC4");
  EXPECT_EQ(journal.lines, (std::vector<std::string>{
                               "E node 5: ERROR: Archiver failed to insert BBS ad in 'A.ZIP' -- "
                               "BBS_AD_FILE /bbs/ad.txt: No such file or directory"}));
  EXPECT_EQ(t.get("c/ERR.LOG"),
            entry("07-04-95 14:03:22", 5, "ERROR: Archiver failed to insert BBS ad in 'A.ZIP'"));
}

// Nobody at the screen: no tone and no pause to read by, while the log's
// tries, which wait for the other nodes, still wait. The log's own failure
// is told with the file and why.
TEST(ReportError, HeadlessWaitsOnlyForTheOtherNodesAndTellsWhyTheLogFailed) {
  TestSession t{testing::in_memory};
  t.config().log_file = "C:\\ERR.LOG";
  t.put("c/ERR.LOG", "");
  HeldByAnotherNode holder(t, "C:\\ERR.LOG");
  ASSERT_TRUE(holder.file.is_open());
  WindowKit headless(t.clock(), nullptr);
  WindowProgress progress(headless, t.config().screen_base_row);
  std::ostringstream echo;
  RecordingJournal journal;
  const SignalStopFlag stop;
  Reporter reporter(t.fs(), t.clock(), progress, stop, t.config(), 0, {&echo, &journal});

  reporter.report_error("ERROR: No transfer protocol specified");
  holder.file.close();

  EXPECT_EQ(t.clock().delays, (std::vector<int>{500, 500, 500}));
  const std::string why =
      t.host("c/ERR.LOG") + ": in use by another process, which holds it against this open";
  EXPECT_EQ(
      echo.str(),
      "ERROR: No transfer protocol specified\nERROR: Can't open/lock log file\n   " + why + "\n");
  EXPECT_EQ(journal.lines,
            (std::vector<std::string>{"E node 0: ERROR: No transfer protocol specified",
                                      "E node 0: ERROR: Can't open/lock log file -- " + why}));
}

}  // namespace
}  // namespace trevask
