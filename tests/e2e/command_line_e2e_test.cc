// The exits that come before the screen is set up: the command line and the
// configuration file, each with its message on standard output.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/replace_all.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/usage_text.h"

namespace trevask {
namespace {

using testing::ProgramRun;
using testing::TempDir;

const char* const kUsage = testing::kUsageText;

struct EarlyExit {
  const char* name;
  std::optional<std::string> config;  // trevask.cfg on drive C; none: no such file
  std::vector<std::string> args;
  int exit_code;
  std::string output;
};

class EarlyExitTest : public ::testing::TestWithParam<EarlyExit> {};

TEST_P(EarlyExitTest, PrintsItsMessageAndEndsWithItsCode) {
  const EarlyExit& c = GetParam();
  TempDir dir;
  if (c.config) testing::write_file(dir / "trevask.cfg", *c.config);
  testing::make_dirs(dir / "adir");
  ProgramRun run;
  run.argv = {TREVASK_BINARY};
  run.argv.insert(run.argv.end(), c.args.begin(), c.args.end());
  run.env["TREVASK_DRIVE_C"] = dir.path();
  run.unset = {"DSZPORT"};
  run.cwd = dir.path();
  // In sanitizer builds faketime is preloaded ahead of the sanitizer runtime.
  run.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  testing::ProgramResult result = run_program(run);
  EXPECT_EQ(result.exit_code, c.exit_code) << result.output;
  std::string output = c.output;
  testing::replace_all(output, "@ROOT@", dir.path());
  EXPECT_EQ(result.output, output);
}

// Each message line as ever, then what to mend (@ROOT@: the test's drive C).
std::string bad_parameter(const std::string& arg) {
  return "ERROR: Invalid command-line parameter\n   the argument '" + arg +
         "' names no option: -C, -F, -T, -N, -P, -X, -S, -E or -U, each with its value glued "
         "to the letter\n";
}

std::string cant_open(const std::string& why) {
  return "ERROR: Can't open configuration file\n   " + why + "\n";
}

std::string bad_number(const std::string& what, const std::string& number, const std::string& arg,
                       const std::string& range) {
  return "ERROR: Invalid " + what + " number '" + number + "'\n   the argument '" + arg +
         "' gives '" + arg.substr(2) + "'; " + range + "\n";
}

const std::string kCfg = "-Cc:\\trevask.cfg";
// A refused block: the message, then where in the file it was refused.
std::string bad_archiver(int line) {
  return "ERROR: Invalid configuration file format (ARCHIVER)\n   @ROOT@/trevask.cfg line " +
         std::to_string(line) +
         ": ARCHIVER is followed by exactly four lines, ARC_EXT, ARC_ADD, ARC_COMMENT and ARC_ERR "
         "(in capitals, in any order)\n";
}

std::string bad_protocol(int line) {
  return "ERROR: Invalid configuration file format (PROTOCOL)\n   @ROOT@/trevask.cfg line " +
         std::to_string(line) + ": the line after PROTOCOL must be a PROT_SEND line\n";
}

INSTANTIATE_TEST_SUITE_P(
    Exits, EarlyExitTest,
    ::testing::Values(
        EarlyExit{"NoArguments", "", {}, 99, kUsage},
        // A user at a shell asking for help or the version gets it, with 0.
        EarlyExit{"Version", std::nullopt, {"--version"}, 0, testing::kVersionText},
        EarlyExit{"VersionShort", std::nullopt, {"-V"}, 0, testing::kVersionText},
        EarlyExit{"Help", std::nullopt, {"--help"}, 0, testing::kHelpText},
        EarlyExit{"HelpShort", std::nullopt, {"-h"}, 0, testing::kHelpText},
        EarlyExit{"OtherLoneWord", std::nullopt, {"-v"}, 99, kUsage},
        EarlyExit{"HelpWithAnotherArgument", std::nullopt, {"-h", "-V"}, 99, kUsage},
        // Two arguments are not examined, whether good or bad.
        EarlyExit{"TwoGoodArguments", "", {kCfg, "-FA.ZIP"}, 99, kUsage},
        EarlyExit{"TwoBadArguments", std::nullopt, {"-Q", "-X8"}, 99, kUsage},
        EarlyExit{"UnknownOption", "", {kCfg, "-FA.ZIP", "-Q"}, 101, bad_parameter("-Q")},
        EarlyExit{"LoneHyphen", "", {"-", "-N0", "-X8"}, 101, bad_parameter("-")},
        EarlyExit{"MissingConfigFile",
                  std::nullopt,
                  {kCfg, "-FA.ZIP", "-TZ"},
                  102,
                  cant_open("@ROOT@/TREVASK.CFG: No such file or directory")},
        EarlyExit{"NoConfigOption",
                  "",
                  {"-FA.ZIP", "-TZ", "-N1"},
                  102,
                  cant_open("no -C option names the configuration file")},
        EarlyExit{"ConfigIsADirectory",
                  "",
                  {"-Cc:\\adir", "-FA.ZIP", "-TZ"},
                  102,
                  cant_open("@ROOT@/adir: Is a directory")},
        EarlyExit{"BadArchiverBlock",
                  "ARCHIVER\nARC_EXT zip\narc_add x\n",
                  {kCfg, "-FA", "-TZ"},
                  108,
                  bad_archiver(3)},
        EarlyExit{"UnfinishedArchiverBlock",
                  "ARCHIVER\nARC_EXT zip\n",
                  {kCfg, "-FA", "-TZ"},
                  108,
                  bad_archiver(2)},
        // The warning comes first (no pause: nobody is at a console), then the
        // block is refused.
        EarlyExit{"WarningThenBadArchiver",
                  "FOO bar\nARCHIVER\n\n",
                  {kCfg, "-FA", "-TZ"},
                  108,
                  "WARNING: Unknown configuration parameter 'FOO'\n\n" + bad_archiver(3)},
        EarlyExit{"BadProtocolBlock",
                  "PROTOCOL Z\nPROT_SND x\n",
                  {kCfg, "-FA", "-TZ"},
                  109,
                  bad_protocol(2)},
        EarlyExit{
            "UnfinishedProtocolBlock", "PROTOCOL Z\n", {kCfg, "-FA", "-TZ"}, 109, bad_protocol(1)},
        EarlyExit{"NodeZero",
                  "",
                  {kCfg, "-FA.ZIP", "-N0"},
                  117,
                  bad_number("node", "0", "-N0", "a node number is a number from 1 to 999")},
        EarlyExit{"LaterNodeTooHigh",
                  "",
                  {"-N5", "-N2000", kCfg},
                  117,
                  bad_number("node", "2000", "-N2000", "a node number is a number from 1 to 999")},
        // The port is checked while the command line is read, before any
        // configuration file is looked for.
        EarlyExit{"FossilPortEight",
                  std::nullopt,
                  {kCfg, "-FA.ZIP", "-X8"},
                  125,
                  bad_number("FOSSIL port", "8", "-X8", "a FOSSIL port is a number from 0 to 7")},
        EarlyExit{
            "FossilPortNegative",
            std::nullopt,
            {"-x-1", kCfg, "-FA.ZIP"},
            125,
            bad_number("FOSSIL port", "-1", "-x-1", "a FOSSIL port is a number from 0 to 7")}),
    [](const ::testing::TestParamInfo<EarlyExit>& info) { return info.param.name; });

}  // namespace
}  // namespace trevask
