/*
 * Checks dos_wildcard_match with a table of pattern and name pairs, then with a long name that
 * would expose slow backtracking. The table covers case folding, names without an extension and
 * the requirement that the whole name match.
 */
#include "core/dos_wildcard.h"

#include <gtest/gtest.h>

namespace trevask {
namespace {

TEST(DosWildcardTest, MatchesAsFindFirstDoes) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "GAME.ZIP", true},
      {"*.*", "README", true},
      {"*.*", "archive.tar.gz", true},
      {"*", "GAME.ZIP", true},
      {"*.ZIP", "game.zip", true},
      {"*.ZIP", "GAME.ARJ", false},
      {"*.ZIP", "GAME.ZIPX", false},
      {"GAME.*", "GAME", true},
      {"GAME.*", "GAMES", false},
      {"?.TXT", "b.txt", true},
      {"?.TXT", "ab.txt", false},
      {"FILE?.ZIP", "FILE1.ZIP", true},
      {"FILE?.ZIP", "FILE.ZIP", false},
      {"A*B*C", "AxxBxxBxxC", true},
      {"A*B*C", "AxxBxxBxxD", false},
      {"LOCKED.0", "locked.0", true},
      {"LOCKED.0", "LOCKED.1", false},
      // Only a to z fold: other bytes must match exactly.
      {"\xC4.ZIP", "\xC4.zip", true},
      {"\xC4.ZIP", "\xE4.ZIP", false},
      {"", "X", false},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(dos_wildcard_match(test.pattern, test.name), test.match)
        << test.pattern << " vs " << test.name;
  }
}

TEST(DosWildcardTest, ManyStarsOnALongNameStayFast) {
  // Seven of the stars are followed by an "a" and the last by a "b" that never comes. Retrying
  // every split of 5000 letters among them would take practically forever.
  std::string name(5000, 'a');
  EXPECT_FALSE(dos_wildcard_match("*a*a*a*a*a*a*a*b", name));
  EXPECT_TRUE(dos_wildcard_match("*a*a*a*a*a*a*a*", name));
}

}  // namespace
}  // namespace trevask
