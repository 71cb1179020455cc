// The usage text, word for word, as the BBS's sysop sees it.
#pragma once

namespace trevask::testing {

inline constexpr const char* kUsageText =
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
    "      -U  complete path of the upload directory. (Optional)\n"
    "\n"
    "Trevask ran unsuccessfully.  Exit code: 99\n";

}  // namespace trevask::testing
