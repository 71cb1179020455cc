// The exits that come before the screen is set up: the command line and the
// configuration file, each with its message on standard output.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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
  EXPECT_EQ(result.output, c.output);
}

const std::string kCfg = "-Cc:\\trevask.cfg";
const std::string kBadArchiver = "ERROR: Invalid configuration file format (ARCHIVER)\n";
const std::string kBadProtocol = "ERROR: Invalid configuration file format (PROTOCOL)\n";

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
        EarlyExit{"UnknownOption",
                  "",
                  {kCfg, "-FA.ZIP", "-Q"},
                  101,
                  "ERROR: Invalid command-line parameter\n"},
        EarlyExit{
            "LoneHyphen", "", {"-", "-N0", "-X8"}, 101, "ERROR: Invalid command-line parameter\n"},
        EarlyExit{"MissingConfigFile",
                  std::nullopt,
                  {kCfg, "-FA.ZIP", "-TZ"},
                  102,
                  "ERROR: Can't open configuration file\n"},
        EarlyExit{"NoConfigOption",
                  "",
                  {"-FA.ZIP", "-TZ", "-N1"},
                  102,
                  "ERROR: Can't open configuration file\n"},
        EarlyExit{"ConfigIsADirectory",
                  "",
                  {"-Cc:\\adir", "-FA.ZIP", "-TZ"},
                  102,
                  "ERROR: Can't open configuration file\n"},
        EarlyExit{"BadArchiverBlock",
                  "ARCHIVER\nARC_EXT zip\narc_add x\n",
                  {kCfg, "-FA", "-TZ"},
                  108,
                  kBadArchiver},
        EarlyExit{"UnfinishedArchiverBlock",
                  "ARCHIVER\nARC_EXT zip\n",
                  {kCfg, "-FA", "-TZ"},
                  108,
                  kBadArchiver},
        // The warning comes first, its pause passes, then the block is refused.
        EarlyExit{"WarningThenBadArchiver",
                  "FOO bar\nARCHIVER\n\n",
                  {kCfg, "-FA", "-TZ"},
                  108,
                  "WARNING: Unknown configuration parameter 'FOO'\n\n" + kBadArchiver},
        EarlyExit{"BadProtocolBlock",
                  "PROTOCOL Z\nPROT_SND x\n",
                  {kCfg, "-FA", "-TZ"},
                  109,
                  kBadProtocol},
        EarlyExit{
            "UnfinishedProtocolBlock", "PROTOCOL Z\n", {kCfg, "-FA", "-TZ"}, 109, kBadProtocol},
        EarlyExit{
            "NodeZero", "", {kCfg, "-FA.ZIP", "-N0"}, 117, "ERROR: Invalid node number '0'\n"},
        EarlyExit{"LaterNodeTooHigh",
                  "",
                  {"-N5", "-N2000", kCfg},
                  117,
                  "ERROR: Invalid node number '2000'\n"},
        // The port is checked while the command line is read, before any
        // configuration file is looked for.
        EarlyExit{"FossilPortEight",
                  std::nullopt,
                  {kCfg, "-FA.ZIP", "-X8"},
                  125,
                  "ERROR: Invalid FOSSIL port number '8'\n"},
        EarlyExit{"FossilPortNegative",
                  std::nullopt,
                  {"-x-1", kCfg, "-FA.ZIP"},
                  125,
                  "ERROR: Invalid FOSSIL port number '-1'\n"}),
    [](const ::testing::TestParamInfo<EarlyExit>& info) { return info.param.name; });

}  // namespace
}  // namespace trevask
