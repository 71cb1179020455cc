/*
 * Pins down how the command line is turned into a CommandLine record, which exit code comes back
 * and which text is printed. Most tests go through parse(), which gathers code, record and output
 * in one Parsed value. Fewer than three arguments give the usage and 99; otherwise arguments are
 * read in order until one fails, with 101 for an unknown option, 117 for a node number and 125 for
 * a FOSSIL port. A separate function, answer_info_request, deals with a lone help or version word
 * and declines everything else.
 */
#include "core/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
#include "support/usage_text.h"

namespace trevask {
namespace {

using Args = std::vector<std::string>;

// Empty, so that a DSZPORT set on the machine running the tests cannot slip into the results.
const Environment no_environment;

struct Parsed {
  int16_t code;
  CommandLine command_line;
  std::string out;
};

// Output is captured even on success, so tests can also require that nothing was printed.
Parsed parse(const Args& args, const Environment& environment = no_environment) {
  Parsed p{};
  std::ostringstream out;
  p.code = parse_command_line(args, environment, p.command_line, out);
  p.out = out.str();
  return p;
}

const char* const kUsage = testing::kUsageText;

TEST(PrintUsage, IsTheTwentyLineText) {
  std::ostringstream out;
  print_usage(out);
  const std::string text = out.str();
  EXPECT_EQ(text, kUsage);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 20);
}

TEST(ParseCommandLine, FewerThanThreeArgumentsGiveTheUsageWithoutBeingExamined) {
  const Args cases[] = {
      {},
      {"-Cx.cfg"},
      {"-Cx.cfg", "-Fy.lst"},
      {"-Q", "-N0"},  // would be errors if they were read
      {"-X8", ""},
  };
  for (const Args& args : cases) {
    Parsed p = parse(args);
    EXPECT_EQ(p.code, 99) << args.size();
    EXPECT_EQ(p.out, kUsage);
    EXPECT_FALSE(p.command_line.config_path);
    // 200 lies outside the 0 to 7 that -X accepts, so it marks a port that was not given.
    EXPECT_EQ(p.command_line.fossil_port, 200);
  }
}

// The message as ever, then the argument as given and what is wrong with it.
std::string bad_parameter(const std::string& arg) {
  return "ERROR: Invalid command-line parameter\n   the argument '" + arg +
         "' names no option: -C, -F, -T, -N, -P, -X, -S, -E or -U, each with its value glued "
         "to the letter\n";
}

// Takes the number as it was read and the argument as it was typed, since the two can differ:
// "-Nfive" is reported as 0 but quoted as 'five'. The argument needs at least its first two
// characters, because substr(2) throws on a shorter one.
std::string bad_node(const std::string& number, const std::string& arg) {
  return "ERROR: Invalid node number '" + number + "'\n   the argument '" + arg + "' gives '" +
         arg.substr(2) + "'; a node number is a number from 1 to 999\n";
}

std::string bad_fossil(const std::string& number, const std::string& arg) {
  return "ERROR: Invalid FOSSIL port number '" + number + "'\n   the argument '" + arg +
         "' gives '" + arg.substr(2) + "'; a FOSSIL port is a number from 0 to 7\n";
}

// Numbers are held in 16 signed bits before the range check: 70000 becomes 70000 - 65536 = 4464
// and 40000 becomes 40000 - 65536 = -25536. A value without digits reads as 0, which is out of
// range for a node. Repeating an option does not rescue a bad value: "-N2000" fails whether a
// valid "-N5" stands before or after it.
TEST(ParseCommandLine, TheFirstBadArgumentEndsTheReadingWithItsCode) {
  struct Case {
    Args args;
    int16_t code;
    std::string out;
  } cases[] = {
      {{"-Cx", "-Fy", "-Q"}, 101, bad_parameter("-Q")},
      {{"-Cx", "-", "-Ty"}, 101, bad_parameter("-")},
      {{"-Cx", "", "-Ty"}, 101, bad_parameter("")},
      {{"C", "-Fy", "-Tz"}, 101, bad_parameter("C")},
      {{"-Cx", "-Fy", "--N5"}, 101, bad_parameter("--N5")},
      {{"-Cx", "-Fy", "-N0"}, 117, bad_node("0", "-N0")},
      {{"-Cx", "-Fy", "-N1000"}, 117, bad_node("1000", "-N1000")},
      {{"-Cx", "-Fy", "-N-3"}, 117, bad_node("-3", "-N-3")},
      {{"-Cx", "-Fy", "-N"}, 117, bad_node("0", "-N")},
      // The number read is shown as ever; the argument tells what was given.
      {{"-Cx", "-Fy", "-Nfive"}, 117, bad_node("0", "-Nfive")},
      {{"-Cx", "-Fy", "-N70000"}, 117, bad_node("4464", "-N70000")},
      {{"-Cx", "-Fy", "-N40000"}, 117, bad_node("-25536", "-N40000")},
      {{"-Cx", "-Fy", "-X8"}, 125, bad_fossil("8", "-X8")},
      {{"-Cx", "-Fy", "-X-1"}, 125, bad_fossil("-1", "-X-1")},
      // Each check is made as its argument is read: the first bad one decides.
      {{"-Q", "-N0", "-X8"}, 101, bad_parameter("-Q")},
      {{"-N0", "-Q", "-X8"}, 117, bad_node("0", "-N0")},
      {{"-X8", "-N0", "-Q"}, 125, bad_fossil("8", "-X8")},
      {{"-N5", "-N2000", "-X9"}, 117, bad_node("2000", "-N2000")},
      {{"-N2000", "-N5", "-X9"}, 117, bad_node("2000", "-N2000")},
      {{"-X1", "-X12", "-N0"}, 125, bad_fossil("12", "-X12")},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_EQ(p.code, c.code) << ::testing::PrintToString(c.args);
    EXPECT_EQ(p.out, c.out) << ::testing::PrintToString(c.args);
  }
}

TEST(ParseCommandLine, ArgumentsBeforeABadOneAreReadAndThoseAfterItAreNot) {
  Parsed p = parse({"-Cmy.cfg", "-N7", "-Q", "-Fx.lst", "-N2"});
  EXPECT_EQ(p.code, 101);
  EXPECT_EQ(p.command_line.config_path, "MY.CFG");
  // Still 7, as the -N2 after the bad argument was not reached. What was read before the failure
  // stays in the record.
  EXPECT_EQ(p.command_line.node_number, 7);
  EXPECT_FALSE(p.command_line.download_spec);
}

TEST(ParseCommandLine, NothingGivenLeavesTheDefaults) {
  // Three arguments are needed; the same option three times sets nothing else.
  Parsed p = parse({"-Ua", "-Ub", "-Uc"});
  EXPECT_EQ(p.code, 0);
  EXPECT_EQ(p.out, "");
  const CommandLine& cl = p.command_line;
  EXPECT_FALSE(cl.config_path);
  EXPECT_FALSE(cl.download_spec);
  EXPECT_EQ(cl.protocol_letter, '\0');
  EXPECT_EQ(cl.node_number, 0);
  EXPECT_FALSE(cl.port_spec);
  EXPECT_EQ(cl.fossil_port, 200);
  EXPECT_FALSE(cl.dte_speed);
  EXPECT_FALSE(cl.carrier_speed);
  EXPECT_EQ(cl.upload_dir, "c");  // the last one given
}

TEST(ParseCommandLine, OptionsInEitherCaseAfterAnyFirstCharacter) {
  // The first character of each argument is skipped unseen and the letter after it works in either
  // case. The configuration path and download list are upper-cased and the protocol keeps one
  // upper-case letter, while the port and upload directory stay as typed.
  Parsed p = parse({"/cmy.cfg", "xF@c:\\bbs\\dl.lst", "+tzmodem", "-n12", "pPcom2", "#x3",
                    "-s38400", "-E14400/ARQ", "-uc:\\upload\\"});
  ASSERT_EQ(p.code, 0) << p.out;
  const CommandLine& cl = p.command_line;
  EXPECT_EQ(cl.config_path, "MY.CFG");
  EXPECT_EQ(cl.download_spec, "@C:\\BBS\\DL.LST");
  EXPECT_EQ(cl.protocol_letter, 'Z');
  EXPECT_EQ(cl.node_number, 12);
  EXPECT_EQ(cl.port_spec, "com2");
  EXPECT_EQ(cl.fossil_port, 3);
  EXPECT_EQ(cl.dte_speed, "38400");
  EXPECT_EQ(cl.carrier_speed, "14400/ARQ");
  EXPECT_EQ(cl.upload_dir, "c:\\upload\\");
}

TEST(ParseCommandLine, ValuesAtTheEdges) {
  struct Case {
    Args args;
    // Each case checks just the fields it is about, so one table can serve different options.
    std::function<void(const CommandLine&)> check;
  } cases[] = {
      {{"-Cmy.cfg", "/cMY.CFG", "-Cx"},
       [](const CommandLine& cl) { EXPECT_EQ(cl.config_path, "X"); }},
      {{"-Cfirst", "-Csecond", "-Fa"},
       [](const CommandLine& cl) { EXPECT_EQ(cl.config_path, "SECOND"); }},
      // Only the letters a to z are upper-cased.
      {{"-Fc:\\dl\\\x84t\xe9_{x}.zip", "-T", "-N1"},
       [](const CommandLine& cl) {
         // The bytes 0x84 and 0xE9 stay as they are, and so do the braces; a conversion that
         // followed the locale could change the former.
         EXPECT_EQ(cl.download_spec, "C:\\DL\\\x84T\xe9_{X}.ZIP");
         EXPECT_EQ(cl.protocol_letter, '\0');  // -T alone gives no letter
         EXPECT_EQ(cl.node_number, 1);
       }},
      // An option with nothing after its letter is given, with the empty value.
      {{"-F", "-C", "-X"},
       [](const CommandLine& cl) {
         EXPECT_EQ(cl.download_spec, "");
         EXPECT_EQ(cl.config_path, "");
         // An empty number reads as 0. That is a valid port, so -X alone is accepted, while -N
         // alone fails with 117 because nodes start at 1.
         EXPECT_EQ(cl.fossil_port, 0);
       }},
      {{"-P", "-S", "-E"},
       [](const CommandLine& cl) {
         EXPECT_EQ(cl.port_spec, "");
         EXPECT_EQ(cl.dte_speed, "");
         EXPECT_EQ(cl.carrier_speed, "");
       }},
      {{"-N999", "-X7", "-t1"},
       [](const CommandLine& cl) {
         EXPECT_EQ(cl.node_number, 999);
         EXPECT_EQ(cl.fossil_port, 7);
         EXPECT_EQ(cl.protocol_letter, '1');
       }},
      {{"-N+42abc", "-X0", "-Tz"},
       [](const CommandLine& cl) {
         // A leading plus sign is taken and reading stops at the first character that is not a
         // digit, so "+42abc" gives 42.
         EXPECT_EQ(cl.node_number, 42);
         EXPECT_EQ(cl.fossil_port, 0);
         EXPECT_EQ(cl.protocol_letter, 'Z');
       }},
      // Only the low 16 bits of a number count.
      {{"-N65537", "-X65543", "-Fx"},
       [](const CommandLine& cl) {
         // 65537 - 65536 = 1 and 65543 - 65536 = 7. The range check sees the reduced numbers, so
         // both pass.
         EXPECT_EQ(cl.node_number, 1);
         EXPECT_EQ(cl.fossil_port, 7);
       }},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.args);
    // Ends the test on a failure, because the check below would otherwise look at a record that
    // was only partly read.
    ASSERT_EQ(p.code, 0) << ::testing::PrintToString(c.args) << p.out;
    EXPECT_EQ(p.out, "");
    c.check(p.command_line);
  }
}

TEST(ParseCommandLine, DszportIsTheDefaultPortSpecification) {
  // The second variable is there to show that it does not end up in the port specification.
  const Environment environment({{"DSZPORT", "2,2F8,3"}, {"TREVASK_COM2", "fd:P"}});
  Parsed from_env = parse({"-Cx", "-Fy", "-Tz"}, environment);
  EXPECT_EQ(from_env.command_line.port_spec, "2,2F8,3");

  Parsed replaced = parse({"-Cx", "-P1", "-Tz"}, environment);
  // An explicit -P wins over the environment, which only supplies the starting value.
  EXPECT_EQ(replaced.command_line.port_spec, "1");

  Parsed unset = parse({"-Cx", "-Fy", "-Tz"});
  EXPECT_FALSE(unset.command_line.port_spec);
}

TEST(ParseCommandLine, StartsFromACleanRecord) {
  // Filled with leftovers from an imagined earlier run. The parser must reset every field it is
  // not given, or a node number from before would carry over.
  CommandLine cl;
  cl.node_number = 4;
  cl.config_path = "OLD";
  cl.fossil_port = 1;
  std::ostringstream out;
  ASSERT_EQ(parse_command_line({"-Fa", "-Fb", "-Tz"}, no_environment, cl, out), 0);
  EXPECT_EQ(cl.node_number, 0);
  EXPECT_FALSE(cl.config_path);
  EXPECT_EQ(cl.fossil_port, 200);
}

// A user at a shell: only the lone words --help, -h, --version and -V are
// answered (with 0); everything else is left to the BBS's command line.
TEST(AnswerInfoRequest, AnswersOnlyTheLoneHelpAndVersionWords) {
  const std::string help = testing::kHelpText;
  const std::string version = testing::kVersionText;
  const struct Case {
    Args args;
    // No value means the request was declined; then nothing may be printed either, so that the
    // normal parser can take over with its own output.
    std::optional<int16_t> code;
    std::string out;
  } cases[] = {
      {{"--version"}, 0, version},
      {{"-V"}, 0, version},
      {{"--help"}, 0, help},
      {{"-h"}, 0, help},
      {{"-v"}, std::nullopt, ""},
      {{"-H"}, std::nullopt, ""},
      {{"--versions"}, std::nullopt, ""},
      {{"/V"}, std::nullopt, ""},
      {{"-V", "-h"}, std::nullopt, ""},
      {{"-Cx", "-Fy", "--help"}, std::nullopt, ""},
      {{}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    EXPECT_EQ(answer_info_request(c.args, out), c.code) << ::testing::PrintToString(c.args);
    EXPECT_EQ(out.str(), c.out) << ::testing::PrintToString(c.args);
  }
}

TEST(AnswerInfoRequest, AnythingElseAloneStillGetsTheUsageAnd99) {
  // Declined words go on to the parser, where a single argument is too few and gives the usage
  // whatever it says, even for a valid option such as -C.
  for (const Args& args : {Args{"-v"}, Args{"--versions"}, Args{"-Cx.cfg"}}) {
    Parsed p = parse(args);
    EXPECT_EQ(p.code, 99);
    EXPECT_EQ(p.out, kUsage);
  }
}

}  // namespace
}  // namespace trevask
