// Macro swaps in archiver commands, and the line given to the command processor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "steps/archive.h"

namespace trevask {
namespace {

// One row of the swap table. `swapped` is the whole list expected afterwards, so a change to an
// argument beside the replaced one fails as well.
struct SwapCase {
  const char* label;
  std::vector<std::string> args;
  const char* macro;
  std::vector<std::string> swapped;  // the arguments after the swap
  // Counted from 1, which leaves 0 free for no match: in {"-a", "@ARCHIVE@", "@FILE@"} the macro
  // @ARCHIVE@ stands second and gives 2.
  int index;                         // 0: nothing replaced
};

TEST(SwapArgument, ReplacesTheFirstArgumentThatBeginsWithTheMacro) {
  const std::string path = "/srv/work/X.ZIP";
  // Nineteen fillers put the macro at place 20. `past_twenty` then overwrites that place with "-y"
  // and appends "-z" and the macro, which lands at 22, so a search that stopped after twenty
  // arguments would give 0.
  std::vector<std::string> twenty(19, "-x");
  twenty.push_back("@FILE@");
  std::vector<std::string> twenty_swapped = twenty;
  twenty_swapped.back() = path;
  std::vector<std::string> past_twenty = twenty;
  past_twenty.back() = "-y";
  past_twenty.insert(past_twenty.end(), {"-z", "@FILE@"});
  std::vector<std::string> past_twenty_swapped = past_twenty;
  past_twenty_swapped.back() = path;
  const SwapCase cases[] = {
      {"in place", {"-a", "@ARCHIVE@", "@FILE@"}, "@ARCHIVE@", {"-a", path, "@FILE@"}, 2},
      {"replaced whole", {"@ARCHIVE@.OLD"}, "@ARCHIVE@", {path}, 1},
      {"must begin with it", {"X@FILE@"}, "@FILE@", {"X@FILE@"}, 0},
      {"only the first", {"@ARCHIVE@", "@ARCHIVE@"}, "@ARCHIVE@", {path, "@ARCHIVE@"}, 1},
      {"exact case", {"@archive@"}, "@ARCHIVE@", {"@archive@"}, 0},
      {"an empty slot ends the list",
       {"-a", "", "@ARCHIVE@"},
       "@ARCHIVE@",
       {"-a", "", "@ARCHIVE@"},
       0},
      {"no arguments", {}, "@ARCHIVE@", {}, 0},
      {"the twentieth", twenty, "@FILE@", twenty_swapped, 20},
      {"past the twentieth", past_twenty, "@FILE@", past_twenty_swapped, 22},
  };
  for (const SwapCase& c : cases) {
    SCOPED_TRACE(c.label);
    // `swap_argument` changes the vector it is given, so each row works on its own copy of the
    // arguments.
    ArgVector vector{"zip", c.args};
    EXPECT_EQ(swap_argument(vector, c.macro, path), c.index);
    EXPECT_EQ(vector.args, c.swapped);
    EXPECT_EQ(vector.program, "zip");
  }
}

// Each run builds its own command; the configured one stays as read, so the
// next file finds the macros again.
TEST(ArchiverCommand, EachRunStartsFromTheConfiguredCommand) {
  // @ARCHIVE@ stands at places 2 and 5. Place 5 must come through both runs unswapped, since a
  // macro replaces one argument per run.
  const ArgVector configured{"zip", {"-q", "@ARCHIVE@", "@FILE@", "-x", "@ARCHIVE@"}};
  const ArgVector as_read = configured;

  const ArchiverCommand first =
      archiver_command(configured, {{"@ARCHIVE@", "/w/A.ZIP"}, {"@FILE@", "/ad/AD.TXT"}});
  EXPECT_EQ(first.vector, (ArgVector{"zip", {"-q", "/w/A.ZIP", "/ad/AD.TXT", "-x", "@ARCHIVE@"}}));
  // Places count from 1 after the program name, the same way as `data` in the line cases below.
  EXPECT_EQ(first.swapped, (std::vector<int>{2, 3}));

  const ArchiverCommand second = archiver_command(configured, {{"@ARCHIVE@", "/w/B.ZIP"}});
  // @FILE@ has no value in this run and stays as a macro; "/ad/AD.TXT" here would mean the first
  // run had leaked into the configured command.
  EXPECT_EQ(second.vector, (ArgVector{"zip", {"-q", "/w/B.ZIP", "@FILE@", "-x", "@ARCHIVE@"}}));
  EXPECT_EQ(second.swapped, (std::vector<int>{2}));

  EXPECT_EQ(configured, as_read);
}

// A macro the command does not hold swaps nothing and marks nothing as data.
TEST(ArchiverCommand, AMacroNotInTheCommandLeavesItAsConfigured) {
  const ArgVector configured{"arj", {"c", "-z"}};
  const ArchiverCommand run = archiver_command(configured, {{"@ARCHIVE@", "/w/A.ARJ"}});
  EXPECT_EQ(run.vector, configured);
  EXPECT_TRUE(run.swapped.empty());
}

// The file an input redirection names, as the drive map would give it.
std::string host_of(std::string_view path) {
  // The prefix shows in the expected line which names went through the mapping and which were
  // passed on as written.
  return "/host/" + std::string(path);
}

// Only outside input is quoted; the sysop's words keep their shell meaning.
TEST(CommandProcessorLine, QuotesWhatComesFromOutside) {
  struct LineCase {
    const char* label;
    ArgVector vector;
    // Places, from 1, of the arguments to quote. A listed argument is never read as syntax: with
    // {2}, "<evil" becomes '<evil', while the unlisted "<" after it still redirects and its name C
    // becomes '/host/C'.
    std::vector<int> data;
    const char* line;
  };
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
  // opens them again: it's gives 'it'\''s'. Only the name after "<" is mapped and quoted; the
  // target of ">" and the words after "|" stay as written.
  const LineCase cases[] = {
      {"comment command",
       {"zip", {"-q", "-z", "/w/X.ZIP", "<", "CMT.TXT"}},
       {3},
       "zip -q -z '/w/X.ZIP' < '/host/CMT.TXT'"},
      {"glued redirection",
       {"zip", {"-z", "/w/X.ZIP", "<CMT.TXT"}},
       {2},
       "zip -z '/w/X.ZIP' < '/host/CMT.TXT'"},
      {"redirection inside a word", {"cmt", {"-z<CMT.TXT"}}, {}, "cmt -z < '/host/CMT.TXT'"},
      {"a swapped path is data",
       {"zip", {"-z", "<evil", "<", "C"}},
       {2},
       "zip -z '<evil' < '/host/C'"},
      {"metacharacters",
       {"zip", {"-z", "/w/a;touch PWNED.zip", "<", "C"}},
       {2},
       "zip -z '/w/a;touch PWNED.zip' < '/host/C'"},
      {"a quote in a name", {"zip", {"/w/it's.zip"}}, {1}, "zip '/w/it'\\''s.zip'"},
      {"an empty slot ends the line", {"zip", {"-z", "", "<", "C"}}, {}, "zip -z"},
      {"the sysop's output redirection",
       {"zip", {"-z", "/w/X.ZIP", "<", "C", ">", "/dev/null"}},
       {2},
       "zip -z '/w/X.ZIP' < '/host/C' > /dev/null"},
      {"the sysop's pipe",
       {"zip", {"-z", "/w/X.ZIP", "<", "C", "|", "tee", "-a", "/var/log/cmt"}},
       {2},
       "zip -z '/w/X.ZIP' < '/host/C' | tee -a /var/log/cmt"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(command_processor_line(c.vector, c.data, host_of), c.line);
  }
}

}  // namespace
}  // namespace trevask
