// The archive step's pieces with the host's own command processor reading
// what they build.
#include <gtest/gtest.h>

#include <string>

#include "steps/archive.h"
#include "support/shell.h"

namespace trevask {
namespace {

// The shell itself reads each name back as one plain argument.
TEST(CommandProcessorLine, NamesReachTheProgramUnchanged) {
  const std::string names[] = {
      "a;touch PWNED.zip", "$(touch PWNED).zip", "-rf.zip", "`id`.zip",   "it's \"x\".zip",
      "a  b\tc.zip",       "back\\slash.zip",    "*.zip",   "a|b&c>d.zip"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // The sysop quotes the format: the configured words are shell words.
    const ArchiverCommand run = archiver_command(
        {"printf", {"'%s|'", "@ARCHIVE@", "<", "/dev/null"}}, {{"@ARCHIVE@", name}});
    const std::string line = command_processor_line(
        run.vector, run.swapped, [](std::string_view p) { return std::string(p); });
    const testing::ShellResult ran = testing::shell("/", line);
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.output, name + "|");
  }
}

}  // namespace
}  // namespace trevask
