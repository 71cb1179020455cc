// Which command lines need no shell, and what the shell would have run.
#include "core/plain_command.h"

#include <gtest/gtest.h>

namespace trevask {
namespace {

// Quoted and bare pieces that touch form one word: '/w/it', \' and 's.arj' join to /w/it's.arj. An
// empty pair of quotes still counts as a word, and x=1 is a plain argument because it comes after
// the command's name.
TEST(PlainCommandTest, PlainWordsAndOneInputAreTakenAsTheShellWouldTakeThem) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
    std::optional<std::string> input;
  } cases[] = {
      {"zip -q -z '/w/A.ZIP' < '/c/COMMENT.TXT'",
       {"zip", "-q", "-z", "/w/A.ZIP"},
       "/c/COMMENT.TXT"},
      {"arj c '/w/it'\\''s.arj' -z'/c/x y.txt'", {"arj", "c", "/w/it's.arj", "-z/c/x y.txt"}, {}},
      // The redirection may stand anywhere; blanks may repeat.
      {"  lha\t< '/c/c.txt'   c '' x=1 ", {"lha", "c", "", "x=1"}, "/c/c.txt"},
      {"pkzip -z@%+,:.  < /c/plain.txt", {"pkzip", "-z@%+,:."}, "/c/plain.txt"},
      // Text in quotes means nothing to the shell.
      {"zip '$HOME;|&>*?~#\"' < '`x`'", {"zip", "$HOME;|&>*?~#\""}, "`x`"},
  };
  for (const auto& test : cases) {
    std::optional<PlainCommand> plain = plain_command(test.line);
    // Stops here when there is no result, since the lines below read through it.
    ASSERT_TRUE(plain) << test.line;
    EXPECT_EQ(plain->words, test.words) << test.line;
    // No redirection gives an empty optional, which is not the same as an empty file name.
    EXPECT_EQ(plain->input, test.input) << test.line;
  }
}

// Refusing is the cautious answer, as the shell can still run the line. Besides special characters
// this covers first words the shell handles itself: an assignment (ARC=x), builtins such as cd and
// exit, and the keyword if.
TEST(PlainCommandTest, AnythingElseIsLeftToTheShell) {
  for (const char* line : {
           "zip -z A.ZIP < C.TXT > /dev/null",  // the sysop's own redirection
           "zip -z A.ZIP < C.TXT | tee log",
           "zip -z A.ZIP < C.TXT; echo done",
           "zip -z A.ZIP < C.TXT &",
           "zip -z $ARCHIVE < C.TXT",
           "zip -z `cat name` < C.TXT",
           "zip -z \"A.ZIP\" < C.TXT",
           "zip -z *.ZIP < C.TXT",
           "zip -z ~/A.ZIP < C.TXT",
           "zip -z A.ZIP < C.TXT #",
           "zip -z A\\ B.ZIP",
           "zip -z A.ZIP <C.TXT",  // "<" glued to its file
           "zip -z A.ZIP < C.TXT < D.TXT",
           "zip -z A.ZIP <",
           "zip -z 'A.ZIP < C.TXT",
           "zip -z A.ZIP\n< C.TXT",
           "ARC=x zip -z A.ZIP",
           "< C.TXT",
           "",
           "'' A.ZIP",
           "exit 3",
           "echo comment < C.TXT",
           "cd /tmp",
           "if true",
           "zip -z A\xC9.ZIP < C.TXT",
       }) {
    EXPECT_FALSE(plain_command(line)) << line;
  }
}

}  // namespace
}  // namespace trevask
