#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/dos_text.h"
#include "downloads_fixture.h"
#include "steps/downloads.h"
#include "support/memory_dos_fs.h"

namespace trevask::testing {
namespace {

constexpr const char* kNotOnDrive = "File not on selected drive - using unmodified original...";
constexpr const char* kNoSpace = "Insufficient space on work drive - using unmodified original...";

std::string lines(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) text += item + "\n";
  return text;
}

class ProcessDownloads : public ::testing::Test {
 protected:
  // Writes the BBS's list file into drive C's root and processes it.
  int16_t process_list(NodeSession& node, std::string_view content) {
    node.put("c/dl.lst", content);
    return node.asking_for("@C:\\DL.LST").process_downloads(node.staged);
  }
};

TEST_F(ProcessDownloads, StagesFilesOfProcessingDrivesAndPassesTheRestOn) {
  NodeSession node(in_memory, 2);
  node.config().proc_prompt = "PROC";
  node.config().dl_prompt = "DL";
  node.put("cd/files/a.zip", "first archive");
  node.put("cd/files/b.zip", "second archive");
  node.put("d/other/z.zip", "not on a processing drive");
  node.put("c/local.zip", "relative");

  // Out of order, with DOS line ends, trailing blanks and a blank line.
  std::string list = node.host("cd/files/b.zip") + "  \r\n" +
                     "D:\\OTHER\\Z.ZIP\r\n"
                     "\t\r\n"
                     "local.zip\r\n"
                     "E:\\FILES\\A.ZIP";
  ASSERT_EQ(process_list(node, list), 0);

  EXPECT_EQ(node.staged.new_file_spec.text(), "@C:TREVASK.2");
  // Sorted: "FILES" before "files", since upper case comes first.
  EXPECT_EQ(node.get("c/TREVASK.2"), lines({
                                         node.host("c/local.zip"),
                                         node.host("d/other/z.zip"),
                                         node.host("c/TEMP/WORK2/A.ZIP"),
                                         node.host("c/TEMP/WORK2/b.zip"),
                                     }));
  EXPECT_EQ(node.get("c/TEMP/WORK2/A.ZIP"), "first archive");
  EXPECT_EQ(node.get("c/TEMP/WORK2/b.zip"), "second archive");
  EXPECT_FALSE(node.has("c/TEMP/WORK2/z.zip"));
  EXPECT_FALSE(node.has("c/TEMP/WORK2/local.zip"));

  // What the caller was sent: a line per file, a dot per copy. An entry
  // without a separator is its own file name.
  EXPECT_EQ(node.online_lines(), (std::vector<std::string>{"", "PROC", "   C:local.zip", "   Z.ZIP",
                                                           "   A.ZIP.", "   b.zip.", "DL"}));
  EXPECT_TRUE(node.screen().seen(" Online User Display "));
  EXPECT_TRUE(node.screen().seen(" Processing File:  Z.ZIP "));
  EXPECT_TRUE(node.screen().seen(kNotOnDrive));
  EXPECT_TRUE(node.screen().seen("Copying E:\\FILES\\A.ZIP \xC4\xC4> C:\\TEMP\\WORK2\\A.ZIP"));
  EXPECT_TRUE(node.screen().seen("Unknown archiving format..."));

  // The processing window ends empty, titled as complete; the buffer is gone.
  const int base = node.config().screen_base_row;
  EXPECT_EQ(node.kit().screen().text(base + 4).substr(1, 28), " Processing File:  COMPLETE ");
  EXPECT_EQ(node.kit().screen().text(base + 5, 1, 78), std::string(78, ' '));
  EXPECT_TRUE(node.stager().disk_buffer().empty());
  EXPECT_EQ(node.log(), "");
}

TEST_F(ProcessDownloads, NamesTheWorkAreaAndListFileAfterTheNode) {
  for (int16_t number : {0, 2}) {
    SCOPED_TRACE(number);
    NodeSession node(in_memory, number);
    node.put("cd/a.zip", "x");
    ASSERT_EQ(process_list(node, "E:\\A.ZIP\n"), 0);
    const std::string n = std::to_string(number);
    EXPECT_EQ(node.staged.new_file_spec.text(), "@C:TREVASK." + n);
    EXPECT_EQ(node.get("c/TREVASK." + n), node.host("c/TEMP/WORK" + n + "/A.ZIP\n"));
  }
}

TEST_F(ProcessDownloads, ListFileInTheCurrentDirectoryOfTheCurrentDrive) {
  NodeSession node{in_memory};
  node.make_dir("c/bbs/node1");
  // Drive C's current directory is where the program was started: another
  // view of the node's tree, started there.
  std::array<std::string, 26> roots{};
  for (auto [letter, sub] : {std::pair{'C', "c"}, {'D', "d"}, {'E', "cd"}})
    roots[letter - 'A'] = node.host(sub);
  MemoryDosFs fs(DriveMap(roots, node.host("c/bbs/node1")), node.memory().tree());
  HostProcesses processes;
  const SignalStopFlag stop;
  CommandLine cl;
  cl.download_spec = "@DL.LST";
  SessionRun run(RunHost{fs, node.clock(), processes, node.kit(), stop}, node.config(), cl);
  run.caller.use_line(kLinkAsked, nullptr);
  ASSERT_TRUE(run.stager.allocate_disk_buffer());
  node.put("d/a.zip", "x");
  node.put("c/bbs/node1/dl.lst", "D:\\A.ZIP\n");
  StagedFiles staged;
  ASSERT_EQ(run.stager.process_downloads(staged), 0);
  EXPECT_EQ(staged.new_file_spec.text(), "@C:TREVASK.0");
  EXPECT_EQ(node.get("c/bbs/node1/TREVASK.0"), node.host("d/a.zip\n"));
}

TEST_F(ProcessDownloads, ListFileNamedByItsHostPath) {
  NodeSession node{in_memory};
  node.put("d/a.zip", "x");
  node.put("c/bbs/dl.lst", "D:\\A.ZIP\n");
  // A decoy where the host path would lie if it were read as a DOS path.
  node.put("c/etc/dl.lst", "D:\\DECOY.ZIP\n");
  std::string host_name = node.host("c/bbs/dl.lst");
  for (char& c : host_name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_EQ(node.asking_for("@" + host_name).process_downloads(node.staged), 0);
  EXPECT_EQ(node.get("c/TREVASK.0"), node.host("d/a.zip\n"));

  NodeSession outside{in_memory};
  outside.put("c/etc/dl.lst", "D:\\DECOY.ZIP\n");
  EXPECT_EQ(outside.asking_for("@/etc/dl.lst").process_downloads(outside.staged),
            kProcessingFailed);
  EXPECT_NE(outside.log().find("ERROR: Can't open original download list file"), std::string::npos);
}

TEST_F(ProcessDownloads, SingleFileGoesStraightIntoTheFileSpec) {
  struct Case {
    const char* spec;  // below the node's tree when it begins with "/"
    const char* new_file_spec;
  };
  const Case cases[] = {
      {"E:\\FILES\\A.ZIP", "C:\\TEMP\\WORK0\\A.ZIP"},
      {"/cd/files/a.zip", "C:\\TEMP\\WORK0\\a.zip"},
      {"D:\\FILES\\A.ZIP", "D:\\FILES\\A.ZIP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    NodeSession node{in_memory};
    node.config().dl_prompt = "DL";
    node.put("cd/files/a.zip", "on the CD");
    node.put("d/files/a.zip", "on the disk");
    std::string spec = c.spec[0] == '/' ? node.host(c.spec + 1) : c.spec;
    ASSERT_EQ(node.asking_for(spec).process_downloads(node.staged), 0);
    EXPECT_EQ(node.staged.new_file_spec.text(), c.new_file_spec);
    EXPECT_FALSE(node.has("c/TREVASK.0"));
    EXPECT_EQ(node.online_lines().back(), "DL");
  }
  NodeSession node{in_memory};
  node.put("cd/files/a.zip", "on the CD");
  ASSERT_EQ(node.asking_for("E:\\FILES\\A.ZIP").process_downloads(node.staged), 0);
  EXPECT_EQ(node.get("c/TEMP/WORK0/A.ZIP"), "on the CD");
}

TEST_F(ProcessDownloads, TheFileIsTheOneInTheCaseTheBbsWrote) {
  // Both a.zip and A.ZIP exist: the upper-cased DOS path of -F must not
  // pick the other one.
  struct Case {
    const char* written;
    const char* content;  // of the file that goes to the transfer
  } cases[] = {{"E:\\files\\a.zip", "lower"},
               {"E:\\FILES\\A.ZIP", "upper"},
               {"D:\\files\\a.zip", "lower on D"},
               {"D:\\FILES\\A.ZIP", "upper on D"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    NodeSession node{in_memory};
    node.put("cd/files/a.zip", "lower");
    node.put("cd/files/A.ZIP", "upper");
    node.put("d/files/a.zip", "lower on D");
    node.put("d/files/A.ZIP", "upper on D");
    node.command_line().download_spec_as_given = c.written;
    ASSERT_EQ(node.asking_for(upper_case(c.written)).process_downloads(node.staged), 0);
    EXPECT_EQ(node.memory().read_file(node.staged.new_file_spec.path), c.content);
  }
}

TEST_F(ProcessDownloads, ASecondSessionWithTheSameNodeNumberTouchesNothing) {
  NodeSession node(in_memory, 2);
  node.put("cd/a.zip", "x");
  node.put("c/TEMP/WORK2/A.ZIP", "the first session's copy");
  // The first session, another node on the same disk, holds the work area.
  MemoryDosFs first(node.memory().drives(), node.memory().tree());
  ASSERT_EQ(first.hold_private_dir("C:\\TEMP\\WORK2"), DirHold::held);
  EXPECT_EQ(process_list(node, "E:\\A.ZIP\n"), kProcessingFailed);
  EXPECT_NE(node.log().find("ERROR: Node 2 is already running in another session"),
            std::string::npos);
  EXPECT_EQ(node.get("c/TEMP/WORK2/A.ZIP"), "the first session's copy");
  EXPECT_FALSE(node.has("c/TREVASK.2"));
  EXPECT_FALSE(node.has("c/TEMP/LOCKED.0"));
}

TEST_F(ProcessDownloads, RefusesListsWithNothingToSend) {
  struct Case {
    const char* content;  // null: no list file at all
    const char* message;
  };
  const Case cases[] = {
      {nullptr, "ERROR: Can't open original download list file"},
      {"", "ERROR: Insufficient memory (original file list)"},
      {"\r\n   \n\t\x1f\n", "ERROR: Insufficient memory (new file list)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    NodeSession node{in_memory};
    int16_t result = c.content ? process_list(node, c.content)
                               : node.asking_for("@C:\\NONE.LST").process_downloads(node.staged);
    EXPECT_EQ(result, kProcessingFailed);
    EXPECT_NE(node.log().find(std::string("\r\n   ") + c.message + "\r\n"), std::string::npos);
    EXPECT_TRUE(node.staged.new_file_spec.text().empty());
    EXPECT_FALSE(node.has("c/TREVASK.0"));
  }
}

// Memory that runs out while the list is read, or later while a file is
// staged (the lists then stand at their largest), ends processing with the
// message for the list in hand and 200, also when drawing the report needs
// memory too: nothing is thrown out of it.
TEST_F(ProcessDownloads, MemoryThatRunsOutEndsProcessingWithItsMessage) {
  struct Case {
    const char* what;
    bool while_reading;  // else while copying
    bool drawing_fails;
    const char* message;
  } cases[] = {
      {"the list", true, false, "ERROR: Insufficient memory (original file list)"},
      {"the list, nothing drawn", true, true, "ERROR: Insufficient memory (original file list)"},
      {"a copy", false, false, "ERROR: Insufficient memory (new file list)"},
      {"a copy, nothing drawn", false, true, "ERROR: Insufficient memory (new file list)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NodeSession node{in_memory};
    node.put("cd/a.zip", "x");
    node.put("c/dl.lst", "E:\\A.ZIP\n");
    RecordingDisplay& screen = node.screen();
    std::function<void()> first;
    if (c.drawing_fails) first = [&screen] { screen.memory_runs_out = true; };
    node.memory().run_out_of_memory_reading(c.while_reading ? "C:\\dl.lst" : "E:\\a.zip", first);
    int16_t result = -1;
    EXPECT_NO_THROW(result = node.asking_for("@C:\\DL.LST").process_downloads(node.staged));
    EXPECT_EQ(result, kProcessingFailed);
    EXPECT_NE(node.log().find(std::string("\r\n   ") + c.message + "\r\n"), std::string::npos)
        << node.log();
    EXPECT_FALSE(node.has("c/TREVASK.0"));
  }
}

TEST_F(ProcessDownloads, MissingFileOnAProcessingDriveEndsProcessing) {
  NodeSession node{in_memory};
  node.put("cd/a.zip", "x");
  ASSERT_EQ(process_list(node, "E:\\A.ZIP\nE:\\GONE.ZIP\nE:\\Z.ZIP\n"), kProcessingFailed);
  EXPECT_NE(node.log().find("ERROR: Can't copy requested file 'GONE.ZIP'"), std::string::npos);
  // Nothing is cleaned up after an error, and nothing after it was touched.
  EXPECT_EQ(node.get("c/TEMP/WORK0/A.ZIP"), "x");
  EXPECT_FALSE(node.has("c/TEMP/WORK0/Z.ZIP"));
  EXPECT_FALSE(node.has("c/TREVASK.0"));
  EXPECT_FALSE(node.stager().disk_buffer().empty());
}

// Two files of one name would be staged to one path, and the caller would
// get the second twice: the later one goes as its unmodified original.
TEST_F(ProcessDownloads, SameNameFromAnotherDirectoryGoesAsItsOriginal) {
  NodeSession node{in_memory};
  node.put("cd/one/x.zip", "from one");
  node.put("cd/two/x.zip", "from two");
  node.put("cd/two/X.Zip2", "another name");
  // Names that differ only in case are one name on the way to the host.
  ASSERT_EQ(process_list(node, "E:\\TWO\\X.ZIP\nE:\\ONE\\X.ZIP\nE:\\TWO\\x.zip2\n"), 0);
  const std::string staged = node.host("c/TEMP/WORK0/X.ZIP");
  // Sorted, ONE comes first and is staged; TWO goes from its drive.
  EXPECT_EQ(node.get("c/TREVASK.0"),
            lines({staged, node.host("cd/two/x.zip"), node.host("c/TEMP/WORK0/x.zip2")}));
  EXPECT_EQ(node.get("c/TEMP/WORK0/X.ZIP"), "from one");
  EXPECT_EQ(node.get("cd/two/x.zip"), "from two");
  EXPECT_TRUE(
      node.screen().seen("File of the same name already staged - using unmodified original..."));
  EXPECT_EQ(node.staged.copies,
            (std::vector<std::string>{"C:\\TEMP\\WORK0\\X.ZIP", "C:\\TEMP\\WORK0\\x.zip2"}));
  EXPECT_EQ(node.log(), "");
}

// The names already staged are compared as the host finds them, whatever
// their case: x.zip after X.ZIP would overwrite the first copy.
TEST_F(ProcessDownloads, ANameStagedInAnotherCaseIsTheSameName) {
  NodeSession node{in_memory};
  node.put("cd/one/x.zip", "from one");
  node.put("cd/TWO/X.ZIP", "from two");
  ASSERT_EQ(process_list(node, "E:\\one\\x.zip\nE:\\TWO\\X.ZIP\n"), 0);
  // Sorted by their bytes, TWO comes first and is staged.
  EXPECT_EQ(node.get("c/TREVASK.0"),
            lines({node.host("c/TEMP/WORK0/X.ZIP"), node.host("cd/one/x.zip")}));
  EXPECT_EQ(node.get("c/TEMP/WORK0/X.ZIP"), "from two");
  EXPECT_TRUE(
      node.screen().seen("File of the same name already staged - using unmodified original..."));
  EXPECT_EQ(node.staged.copies, (std::vector<std::string>{"C:\\TEMP\\WORK0\\X.ZIP"}));
  // Each copy with the entry it was made from.
  EXPECT_EQ(node.staged.originals, (std::vector<std::string>{"E:\\TWO\\X.ZIP"}));
}

TEST_F(ProcessDownloads, NoProcessingDrivesPassesEverythingOn) {
  NodeSession node{in_memory};
  node.config().proc_drives = "";
  node.config().lock_groups = {"E"};
  node.put("cd/a.zip", "x");
  ASSERT_EQ(process_list(node, "E:\\A.ZIP\n"), 0);
  EXPECT_EQ(node.get("c/TREVASK.0"), node.host("cd/a.zip\n"));
  EXPECT_FALSE(node.has("c/TEMP/WORK0/A.ZIP"));
  EXPECT_FALSE(node.has("c/TEMP/LOCKED.0"));
  EXPECT_EQ(node.clock().elapsed_ms, 0);
}

TEST_F(ProcessDownloads, NamesWithPercentBlanksAndGreatLengthPassWhole) {
  NodeSession node{in_memory};
  // A host path of about 3900 characters, far beyond one list read.
  std::string deep = "cd";
  for (int i = 0; i < 19; ++i) deep += "/" + std::string(200, static_cast<char>('a' + i));
  node.put(deep + "/long name.zip", "deep");
  node.put("cd/100% sure %s.zip", "percent");
  node.put("d/%d %n.zip", "passed on");
  const std::string long_host = node.host(deep + "/long name.zip");
  ASSERT_GT(long_host.size(), 3800u);
  // The blanks make the line longer than any single read.
  ASSERT_EQ(process_list(node, long_host + std::string(9000, ' ') + "\n" +
                                   node.host("cd/100% sure %s.zip") + "\n" +
                                   node.host("d/%d %n.zip") + "\n"),
            0);
  EXPECT_EQ(node.get("c/TREVASK.0"), lines({
                                         node.host("d/%d %n.zip"),
                                         node.host("c/TEMP/WORK0/100% sure %s.zip"),
                                         node.host("c/TEMP/WORK0/long name.zip"),
                                     }));
  EXPECT_EQ(node.get("c/TEMP/WORK0/100% sure %s.zip"), "percent");
  EXPECT_EQ(node.get("c/TEMP/WORK0/long name.zip"), "deep");
  EXPECT_EQ(node.online_lines(),
            (std::vector<std::string>{"", "", "   %d %n.zip", "   100% sure %s.zip.",
                                      "   long name.zip."}));
}

TEST_F(ProcessDownloads, FullWorkDriveSendsTheOriginal) {
  NodeSession node{in_memory};
  node.config().lock_groups = {"E"};
  node.put("cd/big.zip", std::string(200000, 'b'));
  node.put("cd/small.zip", "small");
  node.put("c/dl.lst", "E:\\BIG.ZIP\nE:\\SMALL.ZIP\n");
  node.memory().fill_disk_after(100000);
  ASSERT_EQ(node.asking_for("@C:\\DL.LST").process_downloads(node.staged), 0);
  EXPECT_TRUE(node.screen().seen(kNoSpace));
  EXPECT_EQ(node.get("c/TREVASK.0"),
            lines({node.host("cd/big.zip"), node.host("c/TEMP/WORK0/SMALL.ZIP")}));
  EXPECT_FALSE(node.has("c/TEMP/WORK0/BIG.ZIP"));
  EXPECT_FALSE(node.has("c/TEMP/LOCKED.0"));
}

TEST_F(ProcessDownloads, ListFileCutShortIsAnError) {
  NodeSession node{in_memory};
  std::string list;
  for (int i = 0; i < 40; ++i) {
    std::string name = "d/" + std::string(60, 'n') + std::to_string(i);
    node.put(name, "x");
    list += node.host(name) + "\n";
  }
  node.put("c/dl.lst", list);
  node.memory().fill_disk_after(1500);
  EXPECT_EQ(node.asking_for("@C:\\DL.LST").process_downloads(node.staged), kProcessingFailed);
  EXPECT_NE(node.log().find("ERROR: Can't create new download list file"), std::string::npos);
  EXPECT_FALSE(node.has("c/TREVASK.0"));
}

// A long list is written in pieces: the disk filling up after the first
// ones went out still leaves no list behind.
TEST_F(ProcessDownloads, LongListFileCutShortAfterItsFirstPiecesIsAnError) {
  NodeSession node{in_memory};
  std::string list;
  for (int i = 0; i < 600; ++i)
    list += node.host("d/" + std::string(90, 'n') + std::to_string(i)) + "\n";
  node.put("c/dl.lst", list);
  node.memory().fill_disk_after(static_cast<int64_t>(list.size() / 2));
  EXPECT_EQ(node.asking_for("@C:\\DL.LST").process_downloads(node.staged), kProcessingFailed);
  EXPECT_NE(node.log().find("ERROR: Can't create new download list file"), std::string::npos);
  EXPECT_FALSE(node.has("c/TREVASK.0"));
}

}  // namespace
}  // namespace trevask::testing
