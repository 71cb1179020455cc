// The usage text, word for word, as the BBS's sysop sees it, and the answers
// to --help and --version that share its opening.
#pragma once

#include <string>

namespace trevask::testing {

// Ends with the newline of the -U line and no blank line after it, so the texts built on it below
// each begin with "\n" to set their own part off.
inline constexpr const char* kSyntaxText =
    "\n"
    "Trevask - CD-ROM download pre-processor for multi-node BBSes - Version 1.32\n"
    "\n"
    "   Command-line syntax:\n"
    "\n"
    "   TREVASK -Cd:\\path\\config.ext -Fd:\\path\\filename.ext -Tx [-N#]\n"
    "       [-P#] [-X#] [-S#] [-E#] [-Ud:\\path\\]\n"
    "\n"
    "   where:\n"
    "      -C  complete path and filename of the configuration file.\n"
    "      -F  complete path and filename of the download file(s).\n"
    "      -T  transfer protocol letter to be used for file transfer.\n"
    "      -N  BBS node number. (Optional)\n"
    "      -P  COM port to use. (Optional)\n"
    "      -X  FOSSIL port to use. (Optional)\n"
    "      -S  computer-to-modem (DTE) speed. (Optional)\n"
    "      -E  modem-to-modem (DCE) carrier speed. (Optional)\n"
    "      -U  complete path of the upload directory. (Optional)\n";

inline const std::string kUsageString = std::string(kSyntaxText) +
                                        "\n"
                                        "Trevask ran unsuccessfully.  Exit code: 99\n";
// Points into kUsageString, which has to stay defined above it and unmodified: the pointer is
// taken once, at initialization.
inline const char* const kUsageText = kUsageString.c_str();

// Shares the opening with the usage error but leaves out the failure line and its exit code 99.
inline const std::string kHelpText =
    std::string(kSyntaxText) +
    "\n"
    "   TREVASK --help (-h) shows this text, TREVASK --version (-V) the version.\n"
    "   TREVASK --check -C... [-T#] [-N#] checks the setup as a run would use it.\n"
    "   The exit code is the protocol driver's; see trevask(1) for the others.\n";

// The version number also stands in the title line of kSyntaxText, so the two must be changed
// together.
inline constexpr const char* kVersionText = "Trevask 1.32\n";

}  // namespace trevask::testing
