// A directory's names as the case lookups keep them: one name for all the
// names that fold alike, the lowest in byte order whatever the order the
// host listed them in.
#include "ports/host_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace trevask::host {
namespace {

TEST(FoldedNamesTest, EachNameStandsForTheLowestOfThoseThatFoldAlike) {
  struct Case {
    std::vector<std::string> listed;  // in the host's order
    std::string wanted;
    std::optional<std::string> found;
  } cases[] = {
      {{"readme", "README", "ReadMe"}, "rEADME", "README"},
      {{"ReadMe", "README", "readme"}, "readme", "README"},
      {{"README", "readme"}, "ReadMe", "README"},
      {{"Notes", "notes."}, "NOTES", "Notes"},
      {{"Notes", "notes."}, "NOTES.", "notes."},
      {{"a.zip"}, "A.ZIP2", std::nullopt},
      // Only a to z change case: other bytes are compared as they are.
      {{"\xC4RGER.TXT"}, "\xE4rger.txt", std::nullopt},
      {{"[x]"}, "{X}", std::nullopt},
      {{"[x]"}, "[X]", "[x]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    FoldedNames names;
    for (const std::string& entry : c.listed) names.add(entry);
    EXPECT_EQ(names.find(c.wanted), c.found);
  }
}

TEST(FoldedNamesTest, NamesThatFoldAlikeAreKeptOnce) {
  FoldedNames names;
  for (const char* entry : {"readme", "README", "ReadMe", "other"}) names.add(entry);
  EXPECT_EQ(names.lowest.size(), 2u);
}

}  // namespace
}  // namespace trevask::host
