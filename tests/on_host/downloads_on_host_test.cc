// Download processing against the real host: links planted on its disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "downloads/downloads_fixture.h"
#include "steps/downloads.h"

namespace trevask::testing {
namespace {

class ProcessDownloads : public ::testing::Test {
 protected:
  // Writes the BBS's list file into drive C's root and processes it.
  int16_t process_list(NodeSession& node, std::string_view content) {
    write_file(node.host("c/dl.lst"), content);
    return node.asking_for("@C:\\DL.LST").process_downloads(node.staged);
  }
};

TEST_F(ProcessDownloads, NothingIsWrittenThroughALinkPlantedInTheWorkArea) {
  struct Case {
    const char* what;
    const char* link;  // under c/, pointing at d/victim/a.zip or d/victim
    bool to_dir;
  } cases[] = {{"the work subdirectory", "TEMP/WORK0", true},
               {"a staged copy", "TEMP/WORK0/A.ZIP", false},
               {"the new list file", "TREVASK.0", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NodeSession node;
    write_file(node.host("cd/a.zip"), "from the CD");
    write_file(node.host("d/victim/a.zip"), "not ours");
    make_dirs(node.host("c/TEMP"));
    if (!c.to_dir) make_dirs(node.host("c/TEMP/WORK0"));
    const std::string target = node.host(c.to_dir ? "d/victim" : "d/victim/a.zip");
    ASSERT_EQ(symlink(target.c_str(), node.host(std::string("c/") + c.link).c_str()), 0);
    EXPECT_EQ(process_list(node, "E:\\A.ZIP\n"), kProcessingFailed);
    EXPECT_EQ(read_file(node.host("d/victim/a.zip")), "not ours");
    auto entries = std::filesystem::directory_iterator(node.host("d/victim"));
    EXPECT_EQ(std::distance(begin(entries), end(entries)), 1) << "nothing made there";
  }
}

}  // namespace
}  // namespace trevask::testing
