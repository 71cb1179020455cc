// The archive step with the real archivers, configured from the example
// ARCHIVER blocks, checked with the archivers' own listings.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive_step.h"
#include "archive/archive_tools.h"
#include "core/config.h"
#include "steps/archive.h"
#include "steps/read_config.h"
#include "support/replace_all.h"

namespace trevask {
namespace {

using testing::ArchiveStep;
using testing::replace_all;
using testing::shell;

const char kComment[] = "Visit The Example BBS, 300-14400 baud";
const char kAd[] = "Downloaded from The Example BBS\r\n";

// The example blocks, with the comment file and the adapter where this test
// keeps them.
void configure_from_examples(ArchiveStep& step) {
  // The host path of the temp directory, which goes into the blocks in place of the example paths.
  const std::string root = step.ts.dir().path();
  testing::write_file(root + "/COMMENT.TXT", std::string(kComment) + "\n");
  ASSERT_EQ(shell(root, "cp " + shell_quote(TREVASK_SOURCE_DIR "/examples/trevask-lzh-add") + " .")
                .status,
            0);
  std::string blocks = testing::read_file(TREVASK_SOURCE_DIR "/examples/archivers.cfg");
  ASSERT_FALSE(blocks.empty());
  replace_all(blocks, "/srv/bbs/COMMENT.TXT", root + "/COMMENT.TXT");
  // With its full path the adapter is found in the temp directory without being on the PATH.
  replace_all(blocks, "ARC_ADD trevask-lzh-add", "ARC_ADD " + root + "/trevask-lzh-add");
  testing::write_file(step.host("ARCHIVERS.CFG"), blocks);
  std::ostringstream out;
  ASSERT_EQ(read_config("C:\\ARCHIVERS.CFG", step.config(), step.ts.fs(), step.ts.clock(), out), 0)
      << out.str();
  // The tests rely on this list: one of them changes archivers[0] and expects that to act on a ZIP
  // file.
  ASSERT_EQ(step.config().archivers.size(), 4u);
  testing::write_file(step.host("AD.TXT"), kAd);
  step.config().bbs_ad_file = "C:\\AD.TXT";
  step.config().comment_archives = true;
  // Reported errors are logged here, so a test can take a missing log file as proof that nothing
  // was reported.
  step.config().log_file = "C:\\TREVASK.LOG";
}

// Makes the archive `name` in the work directory from one member file.
void make_archive(ArchiveStep& step, const std::string& name, const std::string& command) {
  const std::string work = step.host("WORK0");
  testing::write_file(work + "/README12.TXT", std::string(200, 'r') + "\n");
  // The archive is built under a plain name and renamed afterwards, so the archiver never sees an
  // odd one. The "--" keeps mv from reading "-rf.zip" as options, and "&&" lets a failed build
  // show in the status.
  testing::ShellResult made = shell(work, command + " && mv -- x.tmp " + shell_quote(name));
  ASSERT_EQ(made.status, 0) << made.output;
}

struct RealCase {
  const char* name;
  const char* make;     // writes x.tmp from README12.TXT
  const char* list;     // lists the archive named by $A
  // Searched for as a substring, and it must be absent before the step. The leading space in the
  // LZH case demands the bare name: a member listed as "dir/AD.TXT" would not match.
  const char* listed;   // the advertisement's line in the listing
  const char* comment;  // shows the comment of $A; null when the type has none
  const char* processing;
};

// These lines announce the steps and not their outcome, so the failing cases below expect the same
// text as the successful ones.
const char kZipLines[] =
    "Archiving format is 'ZIP'\nBBS advertisement file insertion...\nCommenting archive...\n";

TEST(PrepareArchiveReal, ArchivesGetTheAdAndTheComment) {
  const RealCase cases[] = {
      {"GAME.ZIP", "zip -q x.zip README12.TXT && mv x.zip x.tmp", "zipinfo -1 \"$A\"", "AD.TXT",
       "unzip -z \"$A\"", kZipLines},
      {"GAME.ARJ", "arj a -e -y x.arj README12.TXT >/dev/null && mv x.arj x.tmp", "arj l \"$A\"",
       "AD.TXT", "arj l \"$A\"",
       "Archiving format is 'ARJ'\nBBS advertisement file insertion...\nCommenting archive...\n"},
      {"GAME.LZH", "jlha a x.tmp README12.TXT", "jlha l \"$A\"", " AD.TXT", nullptr,
       "Archiving format is 'LZH'\nBBS advertisement file insertion...\n"
       "Commenting procedure skipped...\n"},
      {"GAME.ARC", "arc a x.tmp README12.TXT", "arc l \"$A\"", "AD.TXT", nullptr,
       "Archiving format is 'ARC'\nBBS advertisement file insertion...\n"
       "Commenting procedure skipped...\n"},
      // The next file finds the macros again.
      {"NEXT.ZIP", "zip -q x.zip README12.TXT && mv x.zip x.tmp", "zipinfo -1 \"$A\"", "AD.TXT",
       "unzip -z \"$A\"", kZipLines},
  };
  ArchiveStep step;
  configure_from_examples(step);
  // A copy taken before the first run, to compare with after each file. If a run wrote the
  // archive's name over a macro in the configuration itself, the next file's command would still
  // name the previous archive.
  const std::vector<ArchiverDef> configured = step.config().archivers;
  const std::string work = step.host("WORK0");

  for (const RealCase& c : cases) {
    SCOPED_TRACE(c.name);
    step.next_file();
    make_archive(step, c.name, c.make);
    // The list command reads the name from the shell variable, as in "A=GAME.ZIP; zipinfo -1
    // "$A"". Listing the archive before the run shows that the advertisement found later was put
    // in by the step.
    const std::string before = shell(work, std::string("A=") + c.name + "; " + c.list).output;
    ASSERT_EQ(before.find(c.listed), std::string::npos) << before;

    step.run("C:\\WORK0\\" + std::string(c.name));

    EXPECT_EQ(step.processing_text(), c.processing);
    // Two dots are expected for every type, also for LZH and ARC, where the comment is skipped.
    EXPECT_EQ(step.online_text(), "..\n");
    const std::string listing = shell(work, std::string("A=") + c.name + "; " + c.list).output;
    EXPECT_NE(listing.find(c.listed), std::string::npos) << listing;
    // The original member must survive the insertion.
    EXPECT_NE(listing.find("README12.TXT"), std::string::npos) << listing;
    if (c.comment) {
      const std::string shown = shell(work, std::string("A=") + c.name + "; " + c.comment).output;
      EXPECT_NE(shown.find(kComment), std::string::npos) << shown;
    }
    for (std::size_t i = 0; i < configured.size(); ++i) {
      EXPECT_EQ(step.config().archivers[i].add_vector, configured[i].add_vector);
      EXPECT_EQ(step.config().archivers[i].comment_vector, configured[i].comment_vector);
    }
  }
  EXPECT_FALSE(testing::file_exists(step.host("TREVASK.LOG")));
  // The clock is a fake one that adds up the delays asked for, so zero means that no file led to a
  // pause.
  EXPECT_EQ(step.ts.clock().elapsed_ms, 0) << "no error pause";
  // The adapter touched nothing beside the archive.
  EXPECT_FALSE(testing::file_exists(work + "/GAME.bak"));
  EXPECT_FALSE(testing::file_exists(work + "/GAME.BAK"));
}

TEST(PrepareArchiveReal, FailingArchiverIsReportedAndTheCommentStillRuns) {
  // One run per case: ad_inside tells whether the advertisement is in the archive afterwards, and
  // logged holds one message for each command that counts as failed, in order.
  struct Failing {
    const char* label;
    const char* ad_file;
    int16_t success_code;
    bool ad_inside;
    std::vector<std::string> logged;
  };
  const Failing cases[] = {
      // zip exits with 12 when the file to add is missing.
      {"missing advertisement",
       "C:\\MISSING.TXT",
       0,
       false,
       {"ERROR: Archiver failed to insert BBS ad in 'GAME.ZIP'"}},
      // zip succeeds with 0, which is not the configured success code.
      {"success code mismatch",
       "C:\\AD.TXT",
       1,
       true,
       {"ERROR: Archiver failed to insert BBS ad in 'GAME.ZIP'",
        "ERROR: Archiver failed to comment 'GAME.ZIP'"}},
  };
  for (const Failing& c : cases) {
    SCOPED_TRACE(c.label);
    ArchiveStep step;
    configure_from_examples(step);
    step.config().bbs_ad_file = c.ad_file;
    // Entry 0 is the ZIP block. With 1 configured, zip's exit status of 0 counts as a failure for
    // both commands, though both did their work: two errors are reported, yet the advertisement
    // and the comment are in the archive.
    step.config().archivers[0].success_code = c.success_code;
    std::vector<std::string> error_lines;
    // The error text is read off the screen while its window is up, during the 5000 ms pause. The
    // hook takes the first row inside the active window and ignores delays of any other length.
    step.ts.clock().on_delay = [&](long long) {
      if (step.ts.clock().delays.back() != 5000) return;
      Rect r = step.ts.kit().interior(step.ts.kit().active());
      error_lines.push_back(step.ts.kit().screen().text(r.top, r.left, r.right));
    };
    make_archive(step, "GAME.ZIP", "zip -q x.zip README12.TXT && mv x.zip x.tmp");

    step.run("C:\\WORK0\\GAME.ZIP");

    EXPECT_EQ(step.processing_text(), kZipLines);
    const std::string work = step.host("WORK0");
    // grep -c prints the number of matching lines. It prints 0 but exits with 1 when there are
    // none, so the output is compared and not the status.
    EXPECT_EQ(shell(work, "zipinfo -1 GAME.ZIP | grep -c AD.TXT").output,
              c.ad_inside ? "1\n" : "0\n");
    EXPECT_NE(shell(work, "unzip -z GAME.ZIP").output.find(kComment), std::string::npos);
    // Fatal on a mismatch, because the loop below uses the same index for both lists.
    ASSERT_EQ(error_lines.size(), c.logged.size());
    const std::string log = testing::read_file(step.host("TREVASK.LOG"));
    for (std::size_t i = 0; i < c.logged.size(); ++i) {
      EXPECT_NE(error_lines[i].find(c.logged[i]), std::string::npos) << error_lines[i];
      // In the log the message must fill a whole line, indented by three spaces, while in the
      // window it may have padding around it.
      EXPECT_NE(log.find("\r\n   " + c.logged[i] + "\r\n"), std::string::npos) << log;
    }
  }
}

// A requested name is data, whatever it holds: through the "<" comment
// command it reaches zip as one plain argument and runs nothing.
TEST(PrepareArchiveReal, NamesWithShellMetacharactersCannotRunCommands) {
  ArchiveStep step;
  configure_from_examples(step);
  // The current directory belongs to the whole process, so it is kept here and put back after the
  // loop for the tests that follow.
  const std::filesystem::path previous_cwd = std::filesystem::current_path();
  // A command smuggled in would run here, in the shell's directory.
  std::filesystem::current_path(step.ts.dir().path());
  // Unquoted, these would end a command, substitute one in either notation, pass as options or
  // open a quote.
  const std::string names[] = {"a;touch PWNED.zip", "$(touch PWNED).zip", "-rf.zip",
                               "`touch PWNED`.zip", "it's.zip"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    step.next_file();
    make_archive(step, name, "zip -q x.zip README12.TXT && mv x.zip x.tmp");
    step.run("C:\\WORK0\\" + name);
    EXPECT_EQ(step.processing_text(), kZipLines);
    const std::string work = step.host("WORK0");
    // The full path starts with a slash, so unzip and zipinfo cannot take "-rf.zip" for options
    // either.
    const std::string quoted = shell_quote(work + "/" + name);
    EXPECT_NE(shell(work, "unzip -z " + quoted).output.find(kComment), std::string::npos);
    EXPECT_EQ(shell(work, "zipinfo -1 " + quoted + " | grep -c AD.TXT").output, "1\n");
  }
  std::filesystem::current_path(previous_cwd);
  // One log serves all the names, so a single reported error for any of them would show here.
  EXPECT_FALSE(testing::file_exists(step.host("TREVASK.LOG")));
  // The search covers the whole temp tree, both the shell's directory and the work directory in
  // it. The directory the test started from is checked separately below.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(step.ts.dir().path())) {
    EXPECT_NE(entry.path().filename(), "PWNED") << entry.path();
  }
  EXPECT_FALSE(testing::file_exists(previous_cwd / "PWNED"));
}

}  // namespace
}  // namespace trevask
