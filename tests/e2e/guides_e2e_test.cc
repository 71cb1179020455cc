// The BBS guides in docs/ proven: for each BBS, the test plays the BBS. It
// takes the guide's own blocks (the environment, the trevask.cfg lines and
// the protocol command line, marked "<!-- test: NAME -->"), writes the
// download list as that BBS writes it, hands the caller's line over as that
// BBS does (a socket by number, a pseudo-terminal on standard input/output,
// a serial device), starts the command line the way that BBS starts it, and
// has real rz receive at the caller's end. Then it checks what the BBS
// checks: the exit code and the DSZ log naming the files it asked for.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/caller_line.h"
#include "support/replace_all.h"
#include "support/run_program.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace trevask {
namespace {

using testing::replace_all;
using testing::TempDir;

const std::string kDocs = TREVASK_SOURCE_DIR "/docs/";
const std::string kExamples = TREVASK_SOURCE_DIR "/examples";
// The number a BBS's socket has in the program, as Synchronet passes it.
constexpr int kSocketFd = 7;

// The code block that follows "<!-- test: NAME -->" in `guide`, without its
// fence lines.
std::string guide_block(const std::string& guide, const std::string& name) {
  const std::string text = testing::read_file(kDocs + guide);
  const std::string mark = "<!-- test: " + name + " -->";
  const std::size_t at = text.find(mark);
  if (at == std::string::npos) return "";
  const std::size_t open = text.find("```", at);
  const std::size_t body = text.find('\n', open) + 1;
  const std::size_t close = text.find("\n```", body - 1);
  return text.substr(body, close - body + 1);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// The quoted strings of an hjson array or value: 'text' with no escapes.
std::vector<std::string> quoted_strings(const std::string& text) {
  std::vector<std::string> strings;
  for (std::size_t at = text.find('\''); at != std::string::npos;) {
    const std::size_t end = text.find('\'', at + 1);
    strings.push_back(text.substr(at + 1, end - at - 1));
    at = text.find('\'', end + 1);
  }
  return strings;
}

using testing::LineKind;

std::vector<std::string> words(const std::string& command) {
  std::vector<std::string> result;
  std::istringstream in(command);
  for (std::string word; in >> word;) result.push_back(word);
  return result;
}

// The argument vector a BBS starts, from the command line (or the entry)
// and the test's directory.
using Start = std::function<std::vector<std::string>(const std::string&, const std::string&)>;

// One BBS of the guides; its places are relative to the test's directory.
struct Bbs {
  const char* name;
  const char* guide;
  const char* prefix;          // of the guide's block names: PREFIX-environment, PREFIX-cfg
  const char* command;         // the block with the command line (its first line) or the entry
  LineKind hand;               // how the BBS hands the caller over
  const char* list;            // where the BBS writes the download list
  const char* eol;             // its line ends
  bool eol_at_end;             // one after the last name too
  bool dos_paths;              // the list names DOS paths
  const char* dszlog;          // the DSZ log the BBS reads; "": the guide's DSZLOG, if any
  bool dszlog_in_environment;  // the BBS names it in the protocol's environment
  const char* cwd;             // where the BBS starts the protocol
  std::map<std::string, std::string> macros;  // the BBS's codes and their values
  Start start;
};

// A native program's command line without shell characters: its words.
const Start kWords = [](const std::string& command, const std::string&) { return words(command); };

// The line dosemu2's UNIX gives /bin/sh -c for its DOS command line: the
// words as dosemu2's builtins split them (a word that opens with a quote
// loses its quotes and ends at the closing one), each followed by a space.
std::string dosemu_unix_line(const std::string& tail) {
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  std::string line;
  for (std::size_t at = 0; at < tail.size();) {
    if (blank(tail[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    if (tail[at] == '\'' || tail[at] == '"') {
      const std::size_t close = tail.find(tail[at], at + 1);
      line += tail.substr(at + 1, close == std::string::npos ? close : close - at - 1);
      end = close == std::string::npos ? tail.size() : close;
    } else {
      while (end < tail.size() && !blank(tail[end])) ++end;
      line += tail.substr(at, end - at);
    }
    while (end < tail.size() && !blank(tail[end])) ++end;
    line += ' ';
    at = end;
  }
  return line;
}

// The value of `key` in an hjson entry: from the next `open` to its `close`.
std::string hjson_value(const std::string& entry, const std::string& key, char open, char close) {
  const std::size_t from = entry.find(open, entry.find(key + ":"));
  return entry.substr(from, entry.find(close, from + 1) - from + 1);
}

const std::vector<Bbs>& all_bbses() {
  static const std::vector<Bbs> bbses = {
      {.name = "SynchronetSocket",
       .guide = "synchronet.md",
       .prefix = "synchronet",
       .command = "synchronet-socket",
       .hand = LineKind::socket,
       .list = "sbbs/node3/BATCHDN.LST",
       .eol = "\r\n",
       .eol_at_end = true,
       .dos_paths = false,
       .dszlog = "sbbs/node3/PROTOCOL.LOG",
       .dszlog_in_environment = true,
       .cwd = "sbbs/node3",
       .macros = {{"%#", "3"}, {"%h", std::to_string(kSocketFd)}},
       .start = kWords},
      {.name = "SynchronetStdio",
       .guide = "synchronet.md",
       .prefix = "synchronet",
       .command = "synchronet-stdio",
       .hand = LineKind::terminal,
       .list = "sbbs/node3/BATCHDN.LST",
       .eol = "\r\n",
       .eol_at_end = true,
       .dos_paths = false,
       .dszlog = "sbbs/node3/PROTOCOL.LOG",
       .dszlog_in_environment = true,
       .cwd = "sbbs/node3",
       .macros = {{"%#", "3"}},
       .start = kWords},
      {.name = "Enigma",
       .guide = "enigma.md",
       .prefix = "enigma",
       .command = "enigma-protocol",
       .hand = LineKind::terminal,
       .list = "enigma/tmp/trevask-dl.txt",
       .eol = "\n",
       .eol_at_end = false,
       .dos_paths = false,
       .dszlog = "",
       .dszlog_in_environment = false,
       .cwd = "enigma",
       .macros = {},
       // sendCmd and sendArgs with {fileListPath} filled in; no shell of its own.
       .start =
           [](const std::string& entry, const std::string& dir) {
             std::vector<std::string> argv =
                 quoted_strings(hjson_value(entry, "sendCmd", '\'', '\''));
             for (std::string arg : quoted_strings(hjson_value(entry, "sendArgs", '[', ']'))) {
               replace_all(arg, "{fileListPath}", dir + "/enigma/tmp/trevask-dl.txt");
               argv.push_back(arg);
             }
             return argv;
           }},
      {.name = "Wwiv",
       .guide = "wwiv.md",
       .prefix = "wwiv",
       .command = "wwiv-batch",
       .hand = LineKind::terminal,
       .list = "home/wwiv/FILESDL.002",
       .eol = "\n",
       .eol_at_end = true,
       .dos_paths = false,
       .dszlog = "home/wwiv/e/2/temp/DSZLOG.TXT",
       .dszlog_in_environment = true,
       .cwd = "home/wwiv/e/2/batch",
       .macros = {{"%N", "2"}},
       .start =
           [](const std::string& command, const std::string&) {
             return std::vector<std::string>{"/bin/bash", "-c", command};
           }},
      {.name = "Mystic",
       .guide = "mystic.md",
       .prefix = "mystic",
       .command = "mystic-batch",
       .hand = LineKind::terminal,
       .list = "mystic/temp4/file.lst",
       .eol = "\n",
       .eol_at_end = true,
       .dos_paths = false,
       .dszlog = "mystic/temp4/xfer.log",
       .dszlog_in_environment = false,
       .cwd = "mystic",
       .macros = {{"%7", "4"}},
       // Mystic names its log in xfer.sh, with the command after it, and runs that with sh.
       .start =
           [](const std::string& command, const std::string& dir) {
             const std::string script = dir + "/mystic/temp4/xfer.sh";
             testing::write_file(
                 script, "export DSZLOG=" + dir + "/mystic/temp4/xfer.log\n" + command + "\n");
             return std::vector<std::string>{"sh", script};
           }},
      {.name = "DosEmulator",
       .guide = "dos-emulator.md",
       .prefix = "dos",
       .command = "dos-command",
       .hand = LineKind::device,
       .list = "srv/dosbbs/drive_c/BBS/NODE1/DLLIST.TXT",
       .eol = "\r\n",
       .eol_at_end = true,
       .dos_paths = true,
       .dszlog = "",
       .dszlog_in_environment = false,
       .cwd = "srv/dosbbs/drive_c/BBS/NODE1",
       .macros = {},
       // dosemu2's UNIX joins its words into one line for the shell.
       .start =
           [](const std::string& command, const std::string&) {
             return std::vector<std::string>{
                 "/bin/sh", "-c", dosemu_unix_line(command.substr(command.find(' ') + 1))};
           }},
  };
  return bbses;
}

// The batch command line (the block's first), or the one for a single file
// (its second), where the BBS has one.
using GuideCase = std::tuple<Bbs, bool>;

// The places the guides speak of, moved into the test's directory.
std::string relocate(std::string text, const std::string& dir) {
  for (const char* root : {"/sbbs/", "/media/cdrom0", "/srv/", "/home/wwiv", "/mystic/"}) {
    replace_all(text, root, dir + root);
  }
  return text;
}

// The command line of a line-per-entry block: from "trevask" (or the
// emulator's "UNIX trevask") to the line's end.
std::string command_line(const std::string& block, std::size_t index) {
  const std::string line = lines_of(block).at(index);
  const std::size_t unix_word = line.find("UNIX trevask");
  return line.substr(unix_word != std::string::npos ? unix_word : line.find("trevask "));
}

// The files the caller asks for, on the CD-ROM: text, and bytes that a line
// which is not clean (LF to CR LF, telnet IAC) would change.
const std::map<std::string, std::string>& files() {
  static const std::map<std::string, std::string> contents = [] {
    std::string binary;
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7) & 0xff);
    binary += std::string("\xff\xff\n\r\x18\x11\x13\x03", 8);
    return std::map<std::string, std::string>{{"ALPHA.TXT", "Alpha.\r\n" + std::string(5000, 'a')},
                                              {"BETA.BIN", binary}};
  }();
  return contents;
}

// What the archive on the CD-ROM gets on its way: the BBS's advertisement.
const char kAd[] = "Downloaded from THE GUIDES BBS\r\n";

void PrintTo(const Bbs& bbs, std::ostream* os) {
  *os << bbs.name;
}

class GuidesE2e : public ::testing::TestWithParam<GuideCase> {};

TEST_P(GuidesE2e, DownloadThroughTheGuidesWiringReachesRzAndTheBbsCreditsIt) {
  const auto& [bbs, one_file] = GetParam();
  TempDir sandbox;
  const std::string dir = sandbox.path();
  const std::string cdrom = dir + "/media/cdrom0";
  const std::string received = dir + "/received";
  testing::make_dirs(received);
  testing::make_dirs(dir + "/" + bbs.cwd);
  testing::make_dirs(dir + "/work");
  for (const auto& [name, content] : files()) {
    testing::write_file(cdrom + "/FILES/" + name, content);
  }
  // An archive, which is processed only where the guide's drive map puts it
  // on a processing drive.
  testing::write_file(dir + "/make/README.TXT", "Read me.\r\n");
  ASSERT_EQ(
      testing::shell(dir + "/make", "zip -q -j " + cdrom + "/FILES/GAMMA.ZIP README.TXT").status,
      0);
  testing::write_file(dir + "/BBSAD.TXT", kAd);

  // The environment the BBS was started with, as the guide sets it.
  std::map<std::string, std::string> env;
  for (const std::string& line :
       lines_of(guide_block(bbs.guide, std::string(bbs.prefix) + "-environment"))) {
    const std::size_t eq = line.find('=');
    env[line.substr(0, eq)] = relocate(line.substr(eq + 1), dir);
  }
  env["PATH"] = std::filesystem::path(TREVASK_BINARY).parent_path().string() + ":" + kExamples +
                ":" + std::getenv("PATH");
  const std::string dszlog = *bbs.dszlog ? dir + "/" + bbs.dszlog : env["DSZLOG"];
  if (bbs.dszlog_in_environment) env["DSZLOG"] = dszlog;
  if (!dszlog.empty()) testing::make_dirs(std::filesystem::path(dszlog).parent_path().string());

  // The protocol entry, or the first of its command lines.
  const std::string block = guide_block(bbs.guide, bbs.command);
  ASSERT_FALSE(block.empty()) << "no block " << bbs.command << " in " << bbs.guide;
  // An hjson entry is taken whole; the BBS's start picks its parts.
  const bool entry = block.find("sendCmd") != std::string::npos;
  if (one_file && (entry || lines_of(block).size() < 2)) GTEST_SKIP() << "no single-file command";
  std::string command = entry ? block : command_line(block, one_file ? 1 : 0);
  command = relocate(command, dir);

  // The configuration the command names: the guide's lines after the basics.
  const std::vector<std::string> start_words = words(command);
  std::string config_path;
  for (const std::string& word : start_words) {
    std::string unquoted = word;
    replace_all(unquoted, "'", "");
    if (unquoted.rfind("-C", 0) == 0) config_path = unquoted.substr(2);
  }
  if (config_path.rfind("C:\\", 0) == 0) {
    config_path = env["TREVASK_DRIVE_C"] + "/" + config_path.substr(3);
    replace_all(config_path, "\\", "/");
  }
  ASSERT_FALSE(config_path.empty()) << command;
  const std::string basics = "WORK_DIR " + dir + "/work/\n" + "LOG_FILE " + dir + "/TREVASK.LOG\n" +
                             "BBS_AD_FILE " + dir + "/BBSAD.TXT\n" +
                             "PROC_DRIVE E\n"
                             "COMM_IO Y\n"
                             "PROC_PROMPT Preparing your files\n"
                             "DL_PROMPT Start your download now\n"
                             "ARCHIVER\n"
                             "ARC_EXT ZIP\n"
                             "ARC_ADD zip -j -q @ARCHIVE@ @FILE@\n"
                             "ARC_COMMENT\n"
                             "ARC_ERR 0\n";
  testing::write_file(config_path,
                      basics + guide_block(bbs.guide, std::string(bbs.prefix) + "-cfg"));

  // The download list, as this BBS writes it.
  std::string list_path = dir + "/" + bbs.list;
  std::vector<std::string> requested;
  std::string list;
  std::vector<std::string> names = {"GAMMA.ZIP"};
  if (!one_file) {
    for (const auto& [name, content] : files()) names.push_back(name);
  }
  for (const std::string& name : names) {
    requested.push_back(cdrom + "/FILES/" + name);
    if (!list.empty()) list += bbs.eol;
    list += bbs.dos_paths ? "E:\\FILES\\" + name : cdrom + "/FILES/" + name;
  }
  if (bbs.eol_at_end) list += bbs.eol;
  testing::write_file(list_path, list);
  std::map<std::string, std::string> macros = bbs.macros;
  macros["%f"] = macros["%3"] = one_file ? requested.at(0) : list_path;
  for (const auto& [code, value] : macros) replace_all(command, code, value);

  // The caller's line, handed over as this BBS hands it.
  testing::ProgramRun run;
  run.fast_clock = false;  // sz keeps its own time-outs
  run.cwd = dir + "/" + bbs.cwd;
  testing::CallerLine line(bbs.hand, dir);
  ASSERT_TRUE(line.ready());
  if (bbs.hand == LineKind::socket) run.handed_down.push_back({line.program_fd, kSocketFd});
  if (bbs.hand == LineKind::terminal) run.stdio_fd = line.program_fd;
  if (bbs.hand == LineKind::device) env["TREVASK_COM1"] = line.device;
  run.env = env;
  run.argv = bbs.start(command, dir);
  testing::RzCaller rz(line, received);

  const testing::ProgramResult result = testing::run_program(run);
  EXPECT_EQ(result.exit_code, 0) << result.output << "\n" << command;
  rz.finish();

  for (const auto& [name, content] : files()) {
    if (one_file) break;
    ASSERT_TRUE(testing::file_exists(received + "/" + name)) << name << " did not arrive\n"
                                                             << testing::read_file(dir + "/rz.log");
    EXPECT_EQ(testing::read_file(received + "/" + name), content) << name;
  }
  EXPECT_EQ(testing::shell(received, "unzip -p GAMMA.ZIP BBSAD.TXT").output, kAd)
      << "the archive was not processed";
  EXPECT_EQ(testing::shell(received, "unzip -p GAMMA.ZIP README.TXT").output, "Read me.\r\n");
  const std::string log_path = dir + "/TREVASK.LOG";
  EXPECT_EQ(testing::file_exists(log_path) ? testing::read_file(log_path) : "", "");
  if (dszlog.empty()) return;
  // What the BBS credits: one "z" line a file, naming the file it asked for.
  ASSERT_TRUE(testing::file_exists(dszlog)) << "no DSZ log";
  const std::string log = testing::read_file(dszlog);
  EXPECT_EQ(log.find(dir + "/work/"), std::string::npos) << "a staged copy is named\n" << log;
  for (const std::string& path : requested) {
    bool credited = false;
    for (const std::string& line : lines_of(log)) {
      const std::vector<std::string> fields = words(line);
      if (fields.size() > 10 && fields[0] == "z" && fields[10] == path) credited = true;
    }
    EXPECT_TRUE(credited) << path << " is not credited in\n" << log;
  }
}

INSTANTIATE_TEST_SUITE_P(Guides, GuidesE2e,
                         ::testing::Combine(::testing::ValuesIn(all_bbses()), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "OneFile" : "Batch");
                         });

}  // namespace
}  // namespace trevask
