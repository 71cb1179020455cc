#include <gtest/gtest.h>

#include <string>

#include "core/config.h"

namespace trevask {
namespace {

TEST(ParseDriveList, TokensRangesAndSeparators) {
  struct Case {
    std::string value;
    std::string letters;
  } cases[] = {
      {"g;e-f", "EFG"},
      {"D:\\ E:\\", "DE"},
      {"e,,;  f", "EF"},
      // A token without a hyphen gives its first character.
      {"EFG", "E"},
      {"e\tf", "E"},  // a tab does not separate drive tokens
      // Duplicates are kept.
      {"f e f", "EFF"},
      {"D-G", "DEFG"},
      {"x d-f a", "ADEFX"},
      // A range that runs backwards gives nothing.
      {"G-D", ""},
      {"d-", ""},
      {"-", "-"},
      {"", ""},
      {" ;, ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_drive_list(c.value), c.letters) << c.value;
}

TEST(ParseDriveList, KeepsAtMost26LettersInTheOrderGiven) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  EXPECT_EQ(parse_drive_list("a-z"), alphabet);
  // The 27th letter is the one dropped, whatever it sorts to.
  EXPECT_EQ(parse_drive_list("a-z a"), alphabet);
  EXPECT_EQ(parse_drive_list("z z a-z"), "ABCDEFGHIJKLMNOPQRSTUVWXZZ");
  // A wide range of codes stops at 26 characters.
  std::string wide = parse_drive_list("!-~");
  ASSERT_EQ(wide.size(), 26u);
  EXPECT_EQ(wide.front(), '!');
  EXPECT_EQ(wide.back(), ':');
}

TEST(SortDriveLetters, AscendingAsSignedBytesKeepingDuplicates) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"GFE", "EFG"},
      {"FEFE", "EEFF"},
      // Codes 128 to 255 come first.
      {"A\x80Z", "\x80\x41Z"},
      {"Z\xff\x80", "\x80\xff\x5a"},
      {"C1a", "1Ca"},
      {"", ""},
      {"Q", "Q"},
  };
  for (const Case& c : cases) {
    std::string letters = c.in;
    sort_drive_letters(letters);
    EXPECT_EQ(letters, c.out) << c.in;
  }
}

}  // namespace
}  // namespace trevask
