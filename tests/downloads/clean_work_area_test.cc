#include <gtest/gtest.h>

#include <string>

#include "downloads_fixture.h"
#include "steps/downloads.h"
#include "support/memory_dos_fs.h"

namespace trevask::testing {
namespace {

class CleanWorkArea : public ::testing::Test {
 protected:
  CleanWorkArea() {
    node.config().work_dir = "C:\\TEMP\\";
    node.put("c/TEMP/WORK3/A.ZIP", "a");
    node.put("c/TEMP/WORK3/100% b c.zip", "b");
    node.put("c/TEMP/WORK3/README", "no extension");
    node.put("c/TEMP/LOCKED.0", "");
    node.put("c/TEMP/WORK2/OTHER.ZIP", "another node's");
    node.put("c/TREVASK.3", "list");
    // As processing left it: the node's own, held for the run.
    EXPECT_EQ(node.fs().hold_private_dir("C:\\TEMP\\WORK3"), DirHold::held);
  }
  // A list run that staged A.ZIP.
  StagedFiles staged_list(std::vector<std::string> copies = {"C:\\TEMP\\WORK3\\A.ZIP"}) {
    return {FileSpec{true, "C:TREVASK.3"}, "C:\\TEMP\\WORK3", std::move(copies)};
  }
  NodeSession node{in_memory, 3};
};

TEST_F(CleanWorkArea, RemovesTheWorkSubdirectoryAndTheListFile) {
  clean_work_area(node.fs(), node.progress(), staged_list());
  EXPECT_FALSE(node.has("c/TEMP/WORK3"));
  EXPECT_FALSE(node.has("c/TREVASK.3"));
  // The work directory, the lock files and other nodes' areas stay.
  EXPECT_TRUE(node.has("c/TEMP/LOCKED.0"));
  EXPECT_TRUE(node.has("c/TEMP/WORK2/OTHER.ZIP"));
  EXPECT_TRUE(node.screen().seen("Cleaning up work subdirectory"));
  // The window is gone again.
  EXPECT_EQ(node.kit().screen().text(node.config().screen_base_row + 13).substr(9, 61),
            std::string(61, ' '));
}

TEST_F(CleanWorkArea, SingleFileSpecDeletesNoListFile) {
  clean_work_area(
      node.fs(), node.progress(),
      {FileSpec{false, "C:\\TEMP\\WORK3\\A.ZIP"}, "C:\\TEMP\\WORK3", {"C:\\TEMP\\WORK3\\A.ZIP"}});
  EXPECT_FALSE(node.has("c/TEMP/WORK3"));
  EXPECT_TRUE(node.has("c/TREVASK.3"));
}

TEST_F(CleanWorkArea, HiddenFilesAndSubdirectoriesKeepTheDirectory) {
  node.put("c/TEMP/WORK3/.hidden", "h");
  node.put("c/TEMP/WORK3/SUB/X.ZIP", "x");
  node.put("c/TEMP/WORK3/RO.ZIP", "read-only");
  node.memory().make_read_only("C:\\TEMP\\WORK3\\RO.ZIP");
  clean_work_area(node.fs(), node.progress(), staged_list());
  EXPECT_TRUE(node.has("c/TEMP/WORK3/.hidden"));
  EXPECT_TRUE(node.has("c/TEMP/WORK3/SUB/X.ZIP"));
  EXPECT_TRUE(node.has("c/TEMP/WORK3/RO.ZIP"));
  EXPECT_FALSE(node.has("c/TEMP/WORK3/A.ZIP"));
  EXPECT_FALSE(node.has("c/TREVASK.3"));
  EXPECT_EQ(node.log(), "");
}

// A caller's file whose name begins with "." is staged like any other and
// cleaned up like any other, though the search for files passes over it.
TEST_F(CleanWorkArea, StagedCopiesWithADotNameAreRemovedToo) {
  node.put("c/TEMP/WORK3/.game.zip", "staged");
  node.put("c/TEMP/WORK3/.other", "not sent: stays");
  node.put("c/TREVASK.3",
           node.host("c/TEMP/WORK3/.game.zip") + "\n" + node.host("c/TEMP/WORK3/A.ZIP") + "\n");
  clean_work_area(node.fs(), node.progress(),
                  staged_list({"C:\\TEMP\\WORK3\\.game.zip", "C:\\TEMP\\WORK3\\A.ZIP"}));
  EXPECT_FALSE(node.has("c/TEMP/WORK3/.game.zip"));
  EXPECT_TRUE(node.has("c/TEMP/WORK3/.other"));

  node.put("c/TEMP/WORK3/.single.zip", "staged");
  clean_work_area(node.fs(), node.progress(),
                  {FileSpec{false, "C:\\TEMP\\WORK3\\.single.zip"},
                   "C:\\TEMP\\WORK3",
                   {"C:\\TEMP\\WORK3\\.single.zip"}});
  EXPECT_FALSE(node.has("c/TEMP/WORK3/.single.zip"));
}

}  // namespace
}  // namespace trevask::testing
