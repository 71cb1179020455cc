/*
 * Checks the system journal from the datagram's text to its delivery. syslog_datagram is tested
 * with a fixed process number and time stamp so that whole strings can be compared, and
 * journal_socket with the three states a setting can have. The last test sends through a real
 * socket in a temporary directory and reads the parsed lines back.
 */
#include "ports/journal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/journal_socket.h"
#include "support/temp_dir.h"

namespace trevask {
namespace {

TEST(SyslogDatagram, CarriesPriorityStampIdentAndTheTextOnOneLine) {
  struct Case {
    Journal::Weight weight;
    const char* text;
    const char* datagram;
  } cases[] = {
      // Facility user (1): error is 8 + 3, notice 8 + 5.
      {Journal::Weight::error, "node 2: ERROR: x -- /a: gone",
       "<11>Dec  4 09:05:01 trevask[77]: node 2: ERROR: x -- /a: gone"},
      {Journal::Weight::notice, "node 0: session ended",
       "<13>Dec  4 09:05:01 trevask[77]: node 0: "
       "session ended"},
      // A name with a line end in it cannot forge a second line.
      {Journal::Weight::error, "a\r\nb\tc\x7F", "<11>Dec  4 09:05:01 trevask[77]: a  b c "},
  };
  for (const Case& c : cases) {
    // Each control byte becomes one blank: CR and LF give two, the tab one and DEL the last.
    EXPECT_EQ(syslog_datagram(c.weight, c.text, 77, "Dec  4 09:05:01"), c.datagram);
  }
}

TEST(JournalSocketPath, TakesTheEnvironmentsSocketElseTheHosts) {
  // Null stands for an unset variable; one set to nothing gets the same default.
  EXPECT_EQ(journal_socket(nullptr), "/dev/log");
  EXPECT_EQ(journal_socket(""), "/dev/log");
  EXPECT_EQ(journal_socket("/run/test.sock"), "/run/test.sock");
}

TEST(SyslogJournal, SendsEachLineAsOneDatagramAndLosesThemQuietlyWithoutASocket) {
  testing::TempDir dir;
  testing::JournalSocket socket(dir / "log");
  SyslogJournal journal(socket.path());
  journal.write(Journal::Weight::error, "node 1: first");
  journal.write(Journal::Weight::notice, "node 1: second");
  std::vector<testing::JournalLine> lines = socket.take();
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0].priority, 11);
  // The journal writes from this very process, so the ident must carry the test's own process
  // number.
  EXPECT_EQ(lines[0].ident, "trevask[" + std::to_string(getpid()) + "]");
  EXPECT_EQ(lines[0].text, "node 1: first");
  EXPECT_EQ(lines[1].priority, 13);
  EXPECT_EQ(lines[1].text, "node 1: second");

  SyslogJournal nowhere(dir / "no-such-socket");
  nowhere.write(Journal::Weight::error, "lost");  // returns, and nothing breaks
}

}  // namespace
}  // namespace trevask
