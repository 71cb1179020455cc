/*
 * Checks how split_command turns a command line into a program name and its arguments: a table
 * covers separators and blank input, and a generated command of 26 words shows that nothing is cut
 * off.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/config.h"

namespace trevask {
namespace {

TEST(SplitCommand, CutsAtRunsOfBlanksAndTabs) {
  struct Case {
    std::string command;
    // Nullopt, not an empty string, when the command holds no word at all.
    std::optional<std::string> program;
    std::vector<std::string> args;
  } cases[] = {
      {"ZIPPER -a @ARCHIVE@ @FILE@", "ZIPPER", {"-a", "@ARCHIVE@", "@FILE@"}},
      {"  \tSENDER\t\t@PORT@   @SPEED@ \t@FILE@  ", "SENDER", {"@PORT@", "@SPEED@", "@FILE@"}},
      {"ALONE", "ALONE", {}},
      {"zip -z x<CMT.TXT", "zip", {"-z", "x<CMT.TXT"}},
      {"", std::nullopt, {}},
      {" \t ", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    ArgVector v = split_command(c.command);
    EXPECT_EQ(v.program, c.program) << c.command;
    EXPECT_EQ(v.args, c.args) << c.command;
  }
}

// The DOS program passed twenty; a command cut after them is another command.
TEST(SplitCommand, KeepsEveryArgument) {
  std::string command = "PROG";
  std::vector<std::string> expected;
  // a1 to a25 run past twenty, and their distinct values would show a dropped or swapped argument.
  for (int i = 1; i <= 25; ++i) {
    const std::string number = std::to_string(i);
    command += " a" + number;
    expected.push_back("a" + number);
  }
  ArgVector v = split_command(command);
  EXPECT_EQ(v.program, "PROG");
  EXPECT_EQ(v.args, expected);
}

}  // namespace
}  // namespace trevask
