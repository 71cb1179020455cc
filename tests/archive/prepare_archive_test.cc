// The archive step's stages, windows, swaps and failures, with a recording
// process runner in place of the archivers, on a node kept in memory.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "archive/archive_step.h"
#include "archive/archive_tools.h"
#include "core/config.h"
#include "steps/archive.h"
#include "support/recording_processes.h"

namespace trevask {
namespace {

using testing::ArchiveStep;
using testing::RecordingProcesses;

// Detection goes by the leading signature, so the 60 filler bytes can be anything that does not
// look like another format.
const std::string kZip(std::string("PK\x03\x04") + std::string(60, 'z'));

// One configuration of the step and what it must leave behind. The text A or F in an expected run
// stands for a host path that is known only once the case has its own session.
struct StageCase {
  const char* label;
  std::string ad_file;
  bool comment;
  ArchiverDef archiver;
  // Handed to the runs in order and judged against the entry's success code, not against zero:
  // with success code 1 the codes {1, 0} mean a good insertion and a failed comment.
  std::vector<int> exit_codes;
  std::string processing;                     // the processing window afterwards
  // A direct run fills program and args and leaves the line empty; a run through the command
  // processor fills only the line.
  std::vector<RecordingProcesses::Run> runs;  // with host paths as below
  std::vector<std::string> errors;            // logged, in order
};

// Runs the step once per case in a fresh session, then compares the window texts, the recorded
// runs, the error windows and the log with the table.
TEST(PrepareArchive, StagesRunAsConfigured) {
  // Host paths of C:\WORK0\NAME.ZIP and C:\AD.TXT, filled in per case.
  const std::string A = "<archive>", F = "<ad>";
  const std::string insert_failed = "ERROR: Archiver failed to insert BBS ad in 'NAME.ZIP'";
  const std::string comment_failed = "ERROR: Archiver failed to comment 'NAME.ZIP'";
  const std::vector<StageCase> cases = {
      {"neither stage",
       "",
       false,
       testing::archiver_entry("ZIP", "zipper -a @ARCHIVE@ @FILE@", "zipper -z @ARCHIVE@"),
       {},
       "Archiving format is 'ZIP'\n",
       {},
       {}},
      {"both stages, spawned",
       "C:\\AD.TXT",
       true,
       testing::archiver_entry("ZIP", "zipper -a @ARCHIVE@ @FILE@", "zipper -z @ARCHIVE@"),
       {},
       "Archiving format is 'ZIP'\nBBS advertisement file insertion...\nCommenting archive...\n",
       {{true, "zipper", {"-a", A, F}, ""}, {true, "zipper", {"-z", A}, ""}},
       {}},
      {"ad set, no ARC_ADD",
       "C:\\AD.TXT",
       true,
       testing::archiver_entry("ZIP", "", "zipper -z @ARCHIVE@"),
       {},
       "Archiving format is 'ZIP'\nBBS advertisement file insertion procedure skipped...\n"
       "Commenting archive...\n",
       {{true, "zipper", {"-z", A}, ""}},
       {}},
      {"comment on, no ARC_COMMENT",
       "C:\\AD.TXT",
       true,
       testing::archiver_entry("ZIP", "zipper -a @ARCHIVE@ @FILE@", ""),
       {},
       "Archiving format is 'ZIP'\nBBS advertisement file insertion...\n"
       "Commenting procedure skipped...\n",
       {{true, "zipper", {"-a", A, F}, ""}},
       {}},
      {"comment through the command processor",
       "",
       true,
       testing::archiver_entry("ZIP", "", "zipper -z @ARCHIVE@ < CMT.TXT"),
       {},
       "Archiving format is 'ZIP'\nCommenting archive...\n",
       {{false, "", {}, "zipper -z '" + A + "' < '<in:CMT.TXT>'"}},
       {}},
      {"no @ARCHIVE@ in the add command",
       "C:\\AD.TXT",
       false,
       testing::archiver_entry("ZIP", "adder -q @FILE@ @FILE@", ""),
       {},
       "Archiving format is 'ZIP'\nBBS advertisement file insertion...\n",
       {{true, "adder", {"-q", F, "@FILE@"}, ""}},
       {}},
      {"a failed insertion is reported, the comment still runs",
       "C:\\AD.TXT",
       true,
       testing::archiver_entry("ZIP", "zipper -a @ARCHIVE@ @FILE@", "zipper -z @ARCHIVE@"),
       {1, 0},
       "Archiving format is 'ZIP'\nBBS advertisement file insertion...\nCommenting archive...\n",
       {{true, "zipper", {"-a", A, F}, ""}, {true, "zipper", {"-z", A}, ""}},
       {insert_failed}},
      {"both fail",
       "C:\\AD.TXT",
       true,
       testing::archiver_entry("ZIP", "zipper -a @ARCHIVE@ @FILE@", "zipper -z @ARCHIVE@ < C"),
       {-1, 2},
       "Archiving format is 'ZIP'\nBBS advertisement file insertion...\nCommenting archive...\n",
       {{true, "zipper", {"-a", A, F}, ""}, {false, "", {}, "zipper -z '" + A + "' < '<in:C>'"}},
       {insert_failed, comment_failed}},
      {"success code 1",
       "C:\\AD.TXT",
       true,
       testing::archiver_entry("ZIP", "zipper -a @ARCHIVE@ @FILE@", "zipper -z @ARCHIVE@ < C", 1),
       {1, 0},
       "Archiving format is 'ZIP'\nBBS advertisement file insertion...\nCommenting archive...\n",
       {{true, "zipper", {"-a", A, F}, ""}, {false, "", {}, "zipper -z '" + A + "' < '<in:C>'"}},
       {comment_failed}},
  };

  for (const StageCase& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingProcesses processes;
    processes.exit_codes = c.exit_codes;
    ArchiveStep step(testing::in_memory, processes);
    step.config().bbs_ad_file = c.ad_file;
    step.config().comment_archives = c.comment;
    step.config().log_file = "C:\\TREVASK.LOG";
    // The ARJ entry in front puts the tested one at index 1, so a step that simply took the first
    // archiver would run the wrong commands.
    step.config().archivers = {testing::archiver_entry("ARJ", "arj", "arj"), c.archiver};
    // A copy, not a reference: it has to keep the command vectors as they were before the run for
    // the comparison further down.
    const ArchiverDef configured = step.config().archivers[1];
    std::vector<std::string> error_windows;
    // Read at the error's five-second pause, while its window is up.
    step.ts.clock().on_delay = [&](long long) {
      // Other delays pass through here too; only the 5000 ms one marks an error window on show, so
      // each error adds exactly one entry.
      if (step.ts.clock().delays.back() != 5000) return;
      // The error window is the active one during the pause, and its message is on the first
      // interior row.
      Rect r = step.ts.kit().interior(step.ts.kit().active());
      error_windows.push_back(step.ts.kit().screen().text(r.top, r.left, r.right));
    };

    step.run(step.stage("NAME.ZIP", kZip));

    EXPECT_EQ(step.processing_text(), c.processing);
    // Two dots appear whether stages run, are skipped or fail, so the caller's line does not
    // depend on the configuration.
    EXPECT_EQ(step.online_text(), "..\n");
    // An assertion rather than an expectation, because the loop below indexes both lists by the
    // same position.
    ASSERT_EQ(processes.runs.size(), c.runs.size());
    for (std::size_t i = 0; i < c.runs.size(); ++i) {
      RecordingProcesses::Run want = c.runs[i];
      // Only arguments that equal a placeholder as a whole are swapped. The literal @FILE@
      // expected as the second file argument of `adder` is therefore compared as it stands.
      for (std::string& arg : want.args) {
        if (arg == A) arg = step.host("WORK0\\NAME.ZIP");
        if (arg == F) arg = step.host("AD.TXT");
      }
      if (auto at = want.line.find(A); at != std::string::npos) {
        want.line.replace(at, A.size(), step.host("WORK0\\NAME.ZIP"));
      }
      // The comment file goes to the shell as its host path.
      if (auto at = want.line.find("<in:"); at != std::string::npos) {
        // Searching from the marker skips the redirection sign before it. For <in:CMT.TXT> the end
        // lies 11 characters after the start, so the name is the 11 - 4 = 7 characters after the
        // prefix, and all 12 are replaced. The quotes around the marker stay.
        const std::size_t end = want.line.find('>', at);
        want.line.replace(at, end + 1 - at, step.host(want.line.substr(at + 4, end - at - 4)));
      }
      EXPECT_EQ(processes.runs[i].direct, want.direct);
      EXPECT_EQ(processes.runs[i].program, want.program);
      EXPECT_EQ(processes.runs[i].args, want.args);
      EXPECT_EQ(processes.runs[i].line, want.line);
    }
    // The next file finds the commands as configured.
    EXPECT_EQ(step.config().archivers[1].add_vector, configured.add_vector);
    EXPECT_EQ(step.config().archivers[1].comment_vector, configured.comment_vector);

    std::string log = step.ts.log();
    // Equal counts also rule out an extra error window that the table does not name.
    ASSERT_EQ(error_windows.size(), c.errors.size());
    for (std::size_t i = 0; i < c.errors.size(); ++i) {
      // Searched for, not compared whole, since the row is read across the full interior width. In
      // the log the message must fill a line of its own, indented by three spaces.
      EXPECT_NE(error_windows[i].find(c.errors[i]), std::string::npos) << error_windows[i];
      EXPECT_NE(log.find("\r\n   " + c.errors[i] + "\r\n"), std::string::npos) << log;
    }
    if (c.errors.empty()) {
      // The log file is configured in every case, yet a run without errors must not even create
      // it.
      EXPECT_FALSE(step.ts.has("c/TREVASK.LOG"));
    }
  }
}

// Both stages for ZIP archives, each run by `zipper`.
void ad_and_comment_for_zip(ArchiveStep& step) {
  // The advertisement is only named, never put on the disk; the recording runner stands in for the
  // program that would read it.
  step.config().bbs_ad_file = "C:\\AD.TXT";
  step.config().comment_archives = true;
  step.config().archivers = {
      testing::archiver_entry("ZIP", "zipper @ARCHIVE@ @FILE@", "zipper -z @ARCHIVE@")};
}

// Looks at the screen from inside each run, the only time the archiver window is open, and again
// after the step has closed it.
TEST(PrepareArchive, EachRunHasItsOwnTitledWindowThatCapturesTheChild) {
  RecordingProcesses processes;
  ArchiveStep step(testing::in_memory, processes);
  ad_and_comment_for_zip(step);
  // The base row 1 must match the session's own, or the rows read below would miss the frame: its
  // title is then on row 8 and its first output line on row 9.
  const Rect frame = window_rect(WindowId::archiver, 1);
  std::vector<std::string> titles, first_lines;
  processes.during = [&] {
    titles.push_back(step.ts.screen_row(frame.top));
    // Columns 2 to 17, both included, are 16 characters, which is why the expected text ends in a
    // blank.
    first_lines.push_back(
        step.ts.kit().screen().text(frame.top + 1, frame.left + 1, frame.left + 16));
  };
  const std::string staged = step.stage("NAME.ZIP", kZip);
  step.run(staged);

  ASSERT_EQ(titles.size(), 2u);
  EXPECT_NE(titles[0].find(" BBS Advertisment Insertion "), std::string::npos) << titles[0];
  EXPECT_NE(titles[1].find(" Commenting Archive "), std::string::npos) << titles[1];
  EXPECT_EQ(first_lines[0], "archiver output ");
  EXPECT_EQ(first_lines[1], "archiver output ");
  // Closed after each run: the processing window shows again where it lay.
  EXPECT_EQ(step.ts.kit().active(), step.ts.progress().online_window());
  // Row 8 lies inside the processing window, which covers rows 5 to 12, so a title left behind by
  // the archiver window would still be found here.
  EXPECT_EQ(step.ts.screen_row(frame.top).find("Insertion"), std::string::npos);
  EXPECT_EQ(step.processing_text(),
            "Archiving format is 'ZIP'\nBBS advertisement file insertion...\n"
            "Commenting archive...\n");
}

// EMPTY.ZIP shows that the name alone does not make an archive: a known type such as ZIP is
// recognised by its content.
TEST(PrepareArchive, GifAndUnknownFilesGetTheirMessageAndNoDots) {
  struct NoArchive {
    const char* name;
    std::string content;
    const char* message;
  };
  const NoArchive files[] = {
      {"PIC.GIF", "GIF87a" + std::string(40, 'g'), "File format is 'GIF'\n"},
      {"PIC2.GIF", "GIF89a" + std::string(40, 'g'), "File format is 'GIF'\n"},
      {"README.TXT", "Hello, caller", "Unknown archiving format...\n"},
      {"EMPTY.ZIP", "", "Unknown archiving format...\n"},
  };
  for (const NoArchive& f : files) {
    SCOPED_TRACE(f.name);
    RecordingProcesses processes;
    ArchiveStep step(testing::in_memory, processes);
    // Both stages are switched on, so the absence of runs comes from the file's type and not from
    // the settings.
    ad_and_comment_for_zip(step);
    const std::string staged = step.stage(f.name, f.content);
    step.run(staged);
    EXPECT_EQ(step.processing_text(), f.message);
    EXPECT_EQ(step.online_text(), "");
    EXPECT_TRUE(processes.runs.empty());
    // The staged copy must come through byte for byte, as it still has to serve as the caller's
    // file.
    EXPECT_EQ(step.ts.get(std::string("c/WORK0/") + f.name), f.content);
  }
}

// The path is passed without staging anything. A file that cannot be opened takes the same way as
// unrecognised content: the unknown message, and no archiver started.
TEST(PrepareArchive, MissingStagedCopyIsUnknown) {
  RecordingProcesses processes;
  ArchiveStep step(testing::in_memory, processes);
  step.config().archivers = {testing::archiver_entry("ZIP", "zipper @ARCHIVE@ @FILE@", "")};
  step.run("C:\\WORK0\\GONE.ZIP");
  EXPECT_EQ(step.processing_text(), "Unknown archiving format...\n");
  EXPECT_TRUE(processes.runs.empty());
}

}  // namespace
}  // namespace trevask
