/*
 * Checks that a transfer log which names staged copies ends up naming the files that were asked
 * for. The first test feeds log text and a fixed path table straight to put_back_logged_paths and
 * compares the returned string. The other two go through rewrite_transfer_log, which takes a
 * StagedFiles record and a log path and edits the file in an in-memory file system, so their
 * result is read back from there.
 */
#include "steps/transfer_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "steps/downloads.h"
#include "support/memory_dos_fs.h"
#include "support/test_session.h"

namespace trevask {
namespace {

using testing::TestSession;

// Each entry gives the copy's path, then the path to put in its place. The last flag is true for
// the drive-letter entry, the one the cases below expect to match in any case.
const std::vector<LoggedPath> kPaths = {
    {"/bbs/TEMP/WORK2/GAMES.ZIP", "/cd/files/games.zip", false},
    {"/bbs/TEMP/WORK2/A.ZIP", "/cd/a.zip", false},
    {"/bbs/TEMP/WORK2/FILE ID.DIZ", "/cd/file id.diz", false},
    {"D:\\TEMP\\WORK2\\GAMES.ZIP", "E:\\FILES\\GAMES.ZIP", true},
};

TEST(PutBackLoggedPaths, NamesTheRequestedFilesWhereTheLogNamesCopies) {
  // A copy's path counts only as a whole: A.ZIP2 runs on past the copy's name and /x/bbs/...
  // starts before it, so both lines stay. A blank inside a name means the log can't simply be
  // split at blanks. After one replacement the rest of the line is left alone, even where the same
  // path comes again.
  const struct Case {
    const char* name;
    std::string log;
    std::string expected;
  } cases[] = {
      {"a DSZ line", "z 1200 38400 bps 1100 cps 0 errors 0 1024 /bbs/TEMP/WORK2/GAMES.ZIP -1\n",
       "z 1200 38400 bps 1100 cps 0 errors 0 1024 /cd/files/games.zip -1\n"},
      {"a path at the line's end", "sent /bbs/TEMP/WORK2/A.ZIP\n", "sent /cd/a.zip\n"},
      {"a blank in the name", "z 9 /bbs/TEMP/WORK2/FILE ID.DIZ 0\n", "z 9 /cd/file id.diz 0\n"},
      {"CR LF line ends and no last line end",
       "z 1 /bbs/TEMP/WORK2/A.ZIP -1\r\nE 0 /bbs/TEMP/WORK2/GAMES.ZIP -1",
       "z 1 /cd/a.zip -1\r\nE 0 /cd/files/games.zip -1"},
      {"a DOS path in any case", "Z 5 d:\\temp\\work2\\games.zip 0\n",
       "Z 5 E:\\FILES\\GAMES.ZIP 0\n"},
      {"host paths keep their case", "z 5 /BBS/temp/WORK2/A.ZIP 0\n",
       "z 5 /BBS/temp/WORK2/A.ZIP 0\n"},
      {"lines it does not know stay", "# log of node 2\n\nz 5 /elsewhere/A.ZIP 0\n",
       "# log of node 2\n\nz 5 /elsewhere/A.ZIP 0\n"},
      {"a longer name that begins with a copy's", "z 5 /bbs/TEMP/WORK2/A.ZIP2 0\n",
       "z 5 /bbs/TEMP/WORK2/A.ZIP2 0\n"},
      {"a copy's path inside a longer path", "z 5 /x/bbs/TEMP/WORK2/A.ZIP 0\n",
       "z 5 /x/bbs/TEMP/WORK2/A.ZIP 0\n"},
      {"one path a line", "z 5 /bbs/TEMP/WORK2/A.ZIP /bbs/TEMP/WORK2/A.ZIP\n",
       "z 5 /cd/a.zip /bbs/TEMP/WORK2/A.ZIP\n"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(put_back_logged_paths(c.log, kPaths), c.expected) << c.name;
  }
}

// Node 2 staged E:\FILES\GAMES.ZIP into D:\TEMP\WORK2 and sent a plain file
// from C: as it was; the driver logged both.
TEST(RewriteTransferLog, PutsBackEveryStagedCopyInTheLogFile) {
  TestSession t(testing::in_memory, {{'D', "bbs"}, {'E', "cd"}});
  t.put("bbs/TEMP/WORK2/GAMES.ZIP", "staged");
  // The two lists run in parallel: the copy at one index stands for the requested file at the same
  // index.
  StagedFiles staged{FileSpec{true, "C:TREVASK.2"},
                     "D:\\TEMP\\WORK2",
                     {"D:\\TEMP\\WORK2\\GAMES.ZIP"},
                     {"E:\\FILES\\GAMES.ZIP"}};
  // Beside the drives, as the BBS names it: a host path.
  const std::string log = t.host("PROTOCOL.LOG");
  const std::string plain = t.drive_root('C') + "/NEWS.TXT";
  // The log holds host paths while the record holds DOS paths, so a match depends on mapping
  // drives to their host roots: D:\TEMP\WORK2\GAMES.ZIP has to be found as D's root plus
  // /TEMP/WORK2/GAMES.ZIP.
  t.memory().write_file(log, "z 6 38400 bps 6 cps 0 errors 0 1024 " + t.drive_root('D') +
                                 "/TEMP/WORK2/GAMES.ZIP -1\n"
                                 "z 3 38400 bps 3 cps 0 errors 0 1024 " +
                                 plain + " -1\n");

  rewrite_transfer_log(t.fs(), staged, log);

  // Only the path changes; the byte counts and the line for the unstaged file must come through as
  // they were.
  EXPECT_EQ(t.memory().read_file(log), "z 6 38400 bps 6 cps 0 errors 0 1024 " + t.drive_root('E') +
                                           "/FILES/GAMES.ZIP -1\n"
                                           "z 3 38400 bps 3 cps 0 errors 0 1024 " +
                                           plain + " -1\n");
}

TEST(RewriteTransferLog, NoLogNamedOrNoneWrittenIsNothingToDo) {
  TestSession t(testing::in_memory, {{'D', "bbs"}});
  StagedFiles staged{FileSpec{false, "D:\\TEMP\\WORK2\\A.ZIP"},
                     "D:\\TEMP\\WORK2",
                     {"D:\\TEMP\\WORK2\\A.ZIP"},
                     {"C:\\A.ZIP"}};
  rewrite_transfer_log(t.fs(), staged, "");
  rewrite_transfer_log(t.fs(), staged, t.host("PROTOCOL.LOG"));
  // A log that was never written must not come into being as an empty file.
  EXPECT_FALSE(t.memory().holds(t.host("PROTOCOL.LOG")));
}

}  // namespace
}  // namespace trevask
