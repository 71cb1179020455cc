// Each BBS's rules, as far as the guides rest on them; the sources the
// guides name are where they come from.
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "guides/bbs_model.h"
#include "support/hjson.h"
#include "support/replace_all.h"
#include "support/temp_dir.h"

namespace trevask::guides {
namespace {

namespace fs = std::filesystem;
using testing::replace_all;

// Takes both kinds of slash, since the DOS model's list holds names like E:\FILES\A.ZIP while the
// requested paths are Unix ones; both come down to A.ZIP.
std::string basename_of(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string upper(std::string text) {
  // toupper is undefined for negative values, which a plain char above 127 can have, hence the
  // cast to unsigned char.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The environment block: NAME=value lines.
std::map<std::string, std::string> environment(const std::string& block) {
  std::map<std::string, std::string> env;
  for (const std::string& line : lines_of(block)) {
    // The first '=' ends the name, so a value may hold more of them: "A=b=c" sets A to "b=c".
    // Lines without one are passed over, and a name given twice keeps its last value.
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) env[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return env;
}

// The command of a line-per-entry block, from "trevask" (or the emulator's
// "UNIX trevask") to the line's end; "" when the line is not there.
std::string command_line(const std::string& block, std::size_t index) {
  const std::vector<std::string> lines = lines_of(block);
  if (index >= lines.size()) return "";
  const std::string& line = lines[index];
  // Looked for first because "trevask " would also match inside "UNIX trevask " and cut off the
  // UNIX that play_dos expects as the first word.
  const std::size_t unix_word = line.find("UNIX trevask");
  const std::size_t at = unix_word != std::string::npos ? unix_word : line.find("trevask ");
  return at == std::string::npos ? "" : line.substr(at);
}

// A DSZ log's lines for `path`: the code (first word) of each line whose
// eleventh word names the file, compared by `same`.
std::vector<std::string> dsz_codes(
    const std::string& log, const std::string& path,
    const std::function<bool(const std::string&, const std::string&)>& same) {
  std::vector<std::string> codes;
  for (const std::string& line : lines_of(log)) {
    const std::vector<std::string> fields = words(line);
    // The size is tested first, so a short or broken log line is skipped before its eleventh word
    // is read. A file logged twice yields two codes in the log's order, and the callers are
    // content when one of them is good.
    if (fields.size() > 10 && same(basename_of(fields[10]), basename_of(path))) {
      codes.push_back(fields[0]);
    }
  }
  return codes;
}

// The two comparisons for file names in a log: WWIV and Mystic want the name exactly, while
// Synchronet and the DOS BBS ignore case.
bool exactly(const std::string& a, const std::string& b) {
  return a == b;
}
bool in_any_case(const std::string& a, const std::string& b) {
  return upper(a) == upper(b);
}

// The steps every guide has, and the entry's own.
Step leave_out(const std::string& id, const std::string& name, const std::string& block) {
  // The block becomes empty rather than missing, and the models read both the same way: no fields,
  // no variables or no command line.
  return {id, name, block, [](const std::string&) { return std::string(); }};
}

// Without -o and -g, install leaves the directories to root, while the commands under sudo -u
// still run as the BBS's user. The last value sets owner_only, since with a single user the owner
// would come out the same either way. The lambda holds its own copy of the name because the Step
// outlives this call.
Step ownership(const std::string& prefix, const std::string& user) {
  return {"Ownership", "give Trevask's directories to the BBS's user", prefix + "-setup",
          [user](std::string block) {
            replace_all(block, " -o " + user + " -g " + user, "");
            return block;
          },
          true};
}

// The generic example copied in place of the BBS's ready configuration:
// its D: is not mapped, its comment file is not there, and its own
// protocols are not the ones the BBS's entry names.
Step generic_example(const std::string& prefix, const std::string& ready) {
  return {"ReadyConfiguration", "copy the BBS's ready configuration", prefix + "-setup",
          [ready](std::string block) {
            // The blank after the file name is part of the match, so only a cp with this file as
            // its source changes; the destination stays, and the BBS still finds a configuration
            // under the expected name.
            replace_all(block, "cp " + ready + " ", "cp trevask.cfg ");
            return block;
          }};
}

// All of it done as root: nothing fails on the way, and the BBS's user
// finds directories it cannot write.
Step as_root(const std::string& prefix, const std::string& user) {
  // Unlike Ownership, this also turns the sudo -u commands into root's, so that none of them can
  // trip over a directory the BBS's user may not write. The mistake then has to show in the
  // guide's check or in the download.
  return {"AsRoot", "do the setup as the BBS's user", prefix + "-setup",
          [user](std::string block) {
            replace_all(block, " -o " + user + " -g " + user, "");
            replace_all(block, "sudo -u " + user + " ", "sudo ");
            return block;
          },
          true};
}

// ---- Synchronet ---------------------------------------------------------

// A protocol entry of SCFG: its fields by name.
using ScfgEntry = std::map<std::string, std::string>;

// The entries Synchronet ships, through sexyz (ctrl/file.ini).
std::map<char, ScfgEntry> synchronet_builtins() {
  // The upload command swaps the leading s for an r: "sz" gives "%!sexyz%. %h rz %f" and "sX"
  // gives "rX". Without batch the batch command stays empty, which means that the entry is not
  // offered for a batch.
  const auto sexyz = [](const std::string& name, const std::string& send, bool batch) {
    return ScfgEntry{{"Protocol Name", name},
                     {"Upload Command Line", "%!sexyz%. %h r" + send.substr(1) + " %f"},
                     {"Download Command Line", "%!sexyz%. %h " + send + " %f"},
                     {"Batch Download Command Line", batch ? "%!sexyz%. %h " + send + " @%f" : ""},
                     {"Native Executable/Script", "Yes"},
                     {"Supports DSZLOG", "Yes"},
                     {"Socket I/O", "Yes"}};
  };
  // Keyed by mnemonic in a sorted map, so the loops below meet the entries in the order G, X, Y, Z
  // whatever the order here.
  return {{'X', sexyz("Xmodem", "sX", false)},
          {'Y', sexyz("Ymodem", "sY", true)},
          {'G', sexyz("Ymodem-G", "sG", true)},
          {'Z', sexyz("Zmodem", "sz", true)}};
}

// "Field name   value": the value after the first run of two blanks;
// "(empty)" and a missing value are empty.
std::pair<std::string, std::string> scfg_field(const std::string& line) {
  // Single blanks belong to the text on either side: "Socket I/O   Yes" gives the field "Socket
  // I/O" and the value "Yes".
  const std::size_t gap = line.find("  ");
  if (gap == std::string::npos) return {line, ""};
  std::string value = line.substr(line.find_first_not_of(' ', gap));
  // Any value that opens with a parenthesis counts as empty, not just "(empty)".
  if (value.starts_with("(")) value.clear();
  return {line.substr(0, gap), value};
}

// Builds the protocol table as the sysop would leave it: the shipped entries, then the guide's
// edit of one entry, then its changes to the others. Only then does it ask what a caller would be
// offered, so a step left out leaves a sexyz command in the table, and that is what gets reported.
// entry_block selects the socket or the stdio form of the guide's entry.
Outcome play_synchronet(const Bbs&, const Guide& guide, const Site& site,
                        const std::vector<std::string>& requested, bool one_file,
                        const std::string& received, const std::string& entry_block) {
  std::map<char, ScfgEntry> entries = synchronet_builtins();
  // The entry the guide edits: the one its mnemonic names.
  ScfgEntry edit;
  for (const std::string& line : lines_of(guide.block(entry_block))) edit.insert(scfg_field(line));
  // A guide without the entry block has no mnemonic, and the shipped entries stay as they are.
  // Otherwise just the fields the guide lists are replaced, and the rest keep their shipped
  // values.
  if (!edit["Mnemonic (Command Key)"].empty()) {
    for (const auto& [field, value] : edit)
      entries[edit["Mnemonic (Command Key)"][0]][field] = value;
  }
  // "Entries X, Y and G:" and the fields they get.
  std::vector<char> others;
  for (const std::string& line : lines_of(guide.block("synchronet-builtins"))) {
    if (line.starts_with("Entries ")) {
      for (std::size_t at = 8; at < line.size(); ++at) {
        // A capital counts as a key when no letter follows it. In "Entries X, Y and G:" the scan
        // starts behind "Entries " and takes X before the comma, Y before the blank and G before
        // the colon, but nothing from "and". At the line's last character, line[at + 1] is the
        // string's closing null, which is no letter.
        if (std::isupper(static_cast<unsigned char>(line[at])) &&
            !std::isalpha(static_cast<unsigned char>(line[at + 1]))) {
          others.push_back(line[at]);
        }
      }
      continue;
    }
    const auto [field, value] = scfg_field(line);
    // Fields above the first "Entries" line go to no entry, as others is still empty there.
    for (char key : others) entries[key][field] = value;
  }

  // A transfer goes to the caller's default protocol (a new user's is Z)
  // when it offers the command line for it; else the caller picks among
  // those that do.
  const std::string field = one_file ? "Download Command Line" : "Batch Download Command Line";
  const char default_key = 'Z';
  // One foreign command is enough to fail, even when Z is Trevask's, because the caller may choose
  // another protocol. With the shipped table untouched, the first one met is G, so the message
  // names Ymodem-G.
  for (const auto& [key, entry] : entries) {
    const std::string& command = entry.at(field);
    if (!command.empty() && !command.starts_with("trevask ")) {
      return {std::string("Synchronet offers ") + key + " (" + entry.at("Protocol Name") +
                  "), which sends straight from the CD-ROM: " +
                  (key == default_key ? "it is the caller's default" : "a caller can pick it"),
              ""};
    }
  }
  // The loop above has let through only empty commands and Trevask's, so whichever entry is found
  // here runs Trevask. Z is preferred when it offers the command, else the first in key order is
  // taken.
  const auto chosen = std::find_if(entries.begin(), entries.end(),
                                   [&](const auto& e) { return !e.second.at(field).empty(); });
  if (chosen == entries.end()) return {"Synchronet offers no protocol for the download", ""};
  const ScfgEntry& entry = entries.count(default_key) && !entries[default_key].at(field).empty()
                               ? entries[default_key]
                               : chosen->second;
  if (entry.at("Native Executable/Script") != "Yes") {
    return {"Synchronet would run the command line in its DOS emulation", ""};
  }

  Launch launch;
  const std::string node = site.at("/sbbs/node3");
  launch.cwd = node;
  launch.env = environment(guide.block("synchronet-environment"));
  launch.check = guide.block("synchronet-check");
  launch.list = node + "/BATCHDN.LST";
  // The list is written for a single file too, though the command then names the file itself.
  for (const std::string& path : requested) launch.list_text += path + "\r\n";
  const bool socket = entry.at("Socket I/O") == "Yes";
  launch.hand = socket ? Launch::Hand::socket : Launch::Hand::terminal;
  // The same path goes to the program through DSZLOG and to run_launch as the log to read; it
  // replaces any DSZLOG from the guide's environment block. Without log support dszlog stays
  // empty, and the exit code decides.
  if (entry.at("Supports DSZLOG") == "Yes") {
    launch.dszlog = node + "/PROTOCOL.LOG";
    launch.env["DSZLOG"] = launch.dszlog;
  }
  std::string command = entry.at(field);
  replace_all(command, "%f", one_file ? requested.at(0) : launch.list);
  // The node number must agree with the directory node3 above.
  replace_all(command, "%#", "3");
  replace_all(command, "%h", std::to_string(kSocketNumber));
  // Split at blanks after the values are in, with no shell between, so quotes in the entry would
  // reach the program as they stand.
  launch.argv = words(command);
  // checkdszlog(): a line counts unless its code is E, L or s or it sent
  // no bytes; names in any case. Without a log, the exit code decides.
  const bool with_log = !launch.dszlog.empty();
  // with_log is captured by value because the function is called inside run_launch, after launch
  // has been copied. A line with the code z and 2048 bytes credits its file; the same line with 0
  // bytes does not, and neither does one with the code E.
  launch.credited = [with_log](const std::string& log, int exit_code, const std::string& path) {
    if (!with_log) return exit_code == 0;
    for (const std::string& line : lines_of(log)) {
      const std::vector<std::string> fields = words(line);
      if (fields.size() > 10 && in_any_case(basename_of(fields[10]), basename_of(path)) &&
          fields[0] != "E" && fields[0] != "L" && fields[0] != "s" && fields[1] != "0") {
        return true;
      }
    }
    return false;
  };
  return run_launch(launch, site, requested, received);
}

// ---- ENiGMA½ ------------------------------------------------------------

// The protocols ENiGMA½ ships (core/config_default.js), as far as its menu
// looks at them.
const char kEnigmaDefaults[] = R"(
fileTransferProtocols: {
  zmodem8kSexyz: { name: 'ZModem 8k (SEXYZ)', type: 'external', sort: 1, external: {
    sendCmd: 'sexyz', sendArgs: ['-telnet', '-8', 'sz', '@{fileListPath}'],
    recvCmd: 'sexyz', recvArgs: ['-telnet', '-8', 'rz', '{uploadDir}'] } }
  xmodemSexyz: { name: 'XModem (SEXYZ)', type: 'external', sort: 3, external: {
    sendCmd: 'sexyz', sendArgs: ['-telnet', 'sX', '@{fileListPath}'],
    recvCmd: 'sexyz', recvArgsNonBatch: ['-telnet', 'rC', '{fileName}'] } }
  ymodemSexyz: { name: 'YModem (SEXYZ)', type: 'external', sort: 4, external: {
    sendCmd: 'sexyz', sendArgs: ['-telnet', 'sY', '@{fileListPath}'],
    recvCmd: 'sexyz', recvArgs: ['-telnet', 'ry', '{uploadDir}'] } }
  zmodem8kSz: { name: 'ZModem 8k', type: 'external', sort: 2, external: {
    sendCmd: 'sz', sendArgs: ['--zmodem', '--try-8k', '--binary', '--restricted', '{filePaths}'],
    recvCmd: 'rz', recvArgs: ['--zmodem', '--binary', '--restricted', '--keep-uppercase'],
    processIACs: true } }
}
)";

Outcome play_enigma(const Bbs&, const Guide& guide, const Site& site,
                    const std::vector<std::string>& requested, bool, const std::string& received) {
  // config.hjson: the entry's block, with the built-ins' lines inside the
  // same fileTransferProtocols block.
  std::string config = guide.block("enigma-protocol");
  // The last brace is taken as the one that closes fileTransferProtocols, so the built-ins' lines
  // land beside the guide's entry. With the entry left out there is no brace, and they are not
  // added either.
  const std::size_t last = config.rfind('}');
  if (last != std::string::npos) config.insert(last, guide.block("enigma-builtins"));
  auto merged = testing::parse_hjson(kEnigmaDefaults);
  // Unlike the defaults above, this text comes from the guide and may be malformed, so the result
  // is tested before use.
  const auto sysop = testing::parse_hjson(config);
  if (!sysop) return {"ENiGMA½ cannot read config.hjson", config};
  // The sysop's settings go over the defaults in place; protocols below refers into merged, which
  // has to stay alive until the launch is filled.
  merge_hjson(*merged, *sysop);
  const testing::HjsonValue& protocols = *merged->member("fileTransferProtocols");

  // core/file_transfer_protocol_select.js: the menu lists, for a download
  // too, only the entries with external.recvArgs.
  std::vector<std::string> menu;
  std::string ours;
  for (const auto& [key, entry] : protocols.members) {
    const testing::HjsonValue* external = entry.member("external");
    // Of the shipped protocols, xmodemSexyz has only recvArgsNonBatch and is not listed; the other
    // three are, until the guide's lines take them out.
    const bool listed = external != nullptr && external->member("recvArgs") != nullptr;
    bool trevask = false;
    if (external != nullptr && external->member("sendArgs") != nullptr) {
      for (const auto& arg : external->member("sendArgs")->items) {
        // Trevask's entry is known by its command rather than its key, which the guide is free to
        // choose. The blank keeps a mere path such as /srv/enigma/trevask/ from matching, so the
        // command has to stand with its arguments in one string.
        trevask = trevask || arg.text.find("trevask ") != std::string::npos;
      }
    }
    if (trevask) ours = key;
    if (listed) menu.push_back(key);
  }
  // Asked before the other entries are looked at, so an entry without recvArgs is reported as such
  // even when the built-ins are still listed.
  if (ours.empty() || std::find(menu.begin(), menu.end(), ours) == menu.end()) {
    return {
        "ENiGMA½'s protocol menu does not list Trevask's entry (it lists only entries with "
        "external.recvArgs)",
        ""};
  }
  for (const std::string& key : menu) {
    if (key != ours) {
      return {"ENiGMA½'s protocol menu also offers " + key + ", which sends without Trevask", ""};
    }
  }

  Launch launch;
  // The moved path keeps its closing slash, so "tmp/..." is appended without another.
  const std::string dir = site.at("/srv/enigma/");
  launch.cwd = dir;
  launch.check = guide.block("enigma-check");
  launch.list = dir + "tmp/trevask-dl.txt";
  for (const std::string& path : requested) {
    // Newlines go between the paths only, so two files give "a\nb" with no newline at the end; the
    // other models end every line.
    launch.list_text += (launch.list_text.empty() ? "" : "\n") + path;
  }
  const testing::HjsonValue& external = *protocols.member(ours)->member("external");
  launch.argv.push_back(external.member("sendCmd")->text);
  for (const auto& arg : external.member("sendArgs")->items) {
    std::string text = arg.text;
    // Replaced inside each argument, with no splitting afterwards, so the list's path stays within
    // the argument that names it.
    replace_all(text, "{fileListPath}", launch.list);
    launch.argv.push_back(text);
  }
  // Every file of a batch whose protocol ended with 0 is credited.
  launch.credited = [](const std::string&, int exit_code, const std::string&) {
    return exit_code == 0;
  };
  return run_launch(launch, site, requested, received);
}

// ---- WWIV 5 -------------------------------------------------------------

Outcome play_wwiv(const Bbs&, const Guide& guide, const Site& site,
                  const std::vector<std::string>& requested, bool one_file,
                  const std::string& received) {
  // bbs/xinit.cpp, bbs/exec_unix.cpp: the spawn options of the command line.
  const std::string option = one_file ? "SPAWNOPT[PROT_SINGLE]" : "SPAWNOPT[PROT_BATCH]";
  std::string spawn;
  for (const std::string& line : lines_of(guide.block("wwiv-spawnopt"))) {
    // The option has to open the line. When the line is missing, spawn stays empty and the STDIO
    // test below reports it.
    if (line.starts_with(option)) spawn = line.substr(line.find('=') + 1);
  }
  if (spawn.find("STDIO") == std::string::npos) {
    return {"without STDIO in " + option +
                " WWIV does not put the caller on the protocol's "
                "standard input/output",
            ""};
  }
  if (spawn.find("BINARY") == std::string::npos) {
    return {"without BINARY in " + option + " WWIV turns each LF the protocol sends into CR LF",
            ""};
  }
  std::string command = command_line(guide.block("wwiv-batch"), one_file ? 1 : 0);
  if (command.empty()) return {"WWIV has no external protocol to run", ""};

  Launch launch;
  const std::string home = site.at("/home/wwiv/");
  // Node 2 appears in these directories, in the list's extension 002 and in the value for %N; they
  // have to change together.
  launch.cwd = home + "e/2/batch";
  launch.env = environment(guide.block("wwiv-environment"));
  launch.check = guide.block("wwiv-check");
  launch.dszlog = home + "e/2/temp/DSZLOG.TXT";
  launch.env["DSZLOG"] = launch.dszlog;
  launch.list = home + "FILESDL.002";
  for (const std::string& path : requested) launch.list_text += path + "\n";
  replace_all(command, "%3", one_file ? requested.at(0) : launch.list);
  replace_all(command, "%N", "2");
  // bash reads the command, so quotes, variables and redirections in the guide's line work here,
  // unlike in Synchronet's model.
  launch.argv = {"/bin/bash", "-c", command};
  // bbs/dsz.cpp: the file name of the eleventh word; codes z s S b h Q.
  launch.credited = [](const std::string& log, int, const std::string& path) {
    for (const std::string& code : dsz_codes(log, path, exactly)) {
      // The length is tested because only the first character is looked up; otherwise a word such
      // as "zip" would pass as z. Case matters: s and S both count, but a capital Z does not.
      if (code.size() == 1 && std::string("zsSbhQ").find(code[0]) != std::string::npos) return true;
    }
    return false;
  };
  return run_launch(launch, site, requested, received);
}

// ---- Mystic -------------------------------------------------------------

Outcome play_mystic(const Bbs&, const Guide& guide, const Site& site,
                    const std::vector<std::string>& requested, bool one_file,
                    const std::string& received) {
  std::string command = command_line(guide.block("mystic-batch"), one_file ? 1 : 0);
  if (command.empty()) return {"Mystic has no protocol to run", ""};
  Launch launch;
  const std::string temp = site.at("/mystic/temp4");
  launch.cwd = site.at("/mystic/");
  launch.env = environment(guide.block("mystic-environment"));
  launch.check = guide.block("mystic-check");
  // The script written below exports this path as DSZLOG, so it wins over one set in the guide's
  // environment block.
  launch.dszlog = temp + "/xfer.log";
  launch.list = temp + "/file.lst";
  for (const std::string& path : requested) launch.list_text += path + "\n";
  replace_all(command, "%3", one_file ? requested.at(0) : launch.list);
  // Stands for the node and has to match the directory temp4.
  replace_all(command, "%7", "4");
  // ExecuteProtocol: the log named in xfer.sh, the command after it, run with sh.
  testing::write_file(temp + "/xfer.sh", "export DSZLOG=" + launch.dszlog + "\n" + command + "\n");
  // The test has just written the script, so it still belongs to the test's user; sh will read it
  // as the BBS's.
  site.give(temp + "/xfer.sh");
  launch.argv = {"sh", temp + "/xfer.sh"};
  // DszSearch: the eleventh word's file name, exactly; R, S or Z in any case.
  launch.credited = [](const std::string& log, int, const std::string& path) {
    for (const std::string& code : dsz_codes(log, path, exactly)) {
      // Upper-casing first lets z and Z both count, where WWIV's model takes only the small one; a
      // code of two or more letters is refused.
      if (code.size() == 1 && std::string("RSZ").find(upper(code)[0]) != std::string::npos)
        return true;
    }
    return false;
  };
  return run_launch(launch, site, requested, received);
}

// ---- A DOS BBS under dosemu2 ----------------------------------------------

// The line dosemu2's UNIX gives /bin/sh -c for its DOS command line: the
// words as dosemu2's builtins split them (a word that opens with a quote
// loses its quotes and ends at the closing one), each followed by a space.
std::string dosemu_unix_line(const std::string& tail) {
  // The cast makes bytes above 127 compare as large values and so count as text, while tabs and
  // carriage returns count as blanks.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  std::string line;
  for (std::size_t at = 0; at < tail.size();) {
    if (blank(tail[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    // Only a quote at the start of a word matters. The word 'a b'c followed by d gives "a b d ":
    // the quotes go, and the loop further down skips the c stuck to the closing quote. Without a
    // closing quote, the rest of the line is the word.
    if (tail[at] == '\'' || tail[at] == '"') {
      const std::size_t close = tail.find(tail[at], at + 1);
      line += tail.substr(at + 1, close == std::string::npos ? close : close - at - 1);
      end = close == std::string::npos ? tail.size() : close;
    } else {
      while (end < tail.size() && !blank(tail[end])) ++end;
      line += tail.substr(at, end - at);
    }
    while (end < tail.size() && !blank(tail[end])) ++end;
    // Since the quotes are gone, /bin/sh splits a quoted word again at its own blanks.
    line += ' ';
    at = end;
  }
  return line;
}

Outcome play_dos(const Bbs&, const Guide& guide, const Site& site,
                 const std::vector<std::string>& requested, bool, const std::string& received) {
  const std::string command = command_line(guide.block("dos-command"), 0);
  if (command.empty()) return {"the BBS has no protocol to run", ""};
  Launch launch;
  const std::string node = site.at("/srv/dosbbs/drive_c/BBS/NODE1");
  launch.cwd = node;
  launch.env = environment(guide.block("dos-environment"));
  launch.check = guide.block("dos-check");
  launch.hand = Launch::Hand::device;
  // Looking DSZLOG up with [] yields "" when the guide's block does not set it; the model then has
  // no log and goes by the exit code.
  launch.dszlog = launch.env["DSZLOG"];
  launch.list = node + "/DLLIST.TXT";
  // The BBS speaks DOS: the CD-ROM is its drive E:.
  for (const std::string& path : requested)
    launch.list_text += "E:\\FILES\\" + basename_of(path) + "\r\n";
  // Drops the first word, UNIX, which is for dosemu2 itself, and passes the shell what follows it.
  launch.argv = {"/bin/sh", "-c", dosemu_unix_line(command.substr(command.find(' ') + 1))};
  const bool with_log = !launch.dszlog.empty();
  launch.credited = [with_log](const std::string& log, int exit_code, const std::string& path) {
    if (!with_log) return exit_code == 0;
    for (const std::string& code : dsz_codes(log, path, in_any_case)) {
      // Only a small z counts here, although the file's name may be in any case, as DOS names are.
      if (code == "z") return true;
    }
    return false;
  };
  return run_launch(launch, site, requested, received);
}

// Both Synchronet variants share the setup, the environment and the built-ins' changes, and differ
// in the block of the Z entry. Play has no parameter for that block, so the lambda carries its own
// copy of the name.
Bbs synchronet(const std::string& mode, const std::string& entry_block) {
  return {.name = "Synchronet" + mode,
          .guide = "synchronet.md",
          .prefix = "synchronet",
          .user_name = "sbbs",
          .trevask_dir = "/sbbs/trevask/",
          .blocks = {"synchronet-setup", "synchronet-environment", entry_block,
                     "synchronet-builtins", "synchronet-check"},
          .own_dirs = {"/sbbs/", "/sbbs/node3"},
          .has_one_file = true,
          .steps = {leave_out("Setup", "make Trevask's directory and copy its configuration",
                              "synchronet-setup"),
                    generic_example("synchronet", "synchronet.cfg"),
                    ownership("synchronet", "sbbs"), as_root("synchronet", "sbbs"),
                    leave_out("Environment", "set the environment", "synchronet-environment"),
                    leave_out("Entry", "put Trevask into the Z entry", entry_block),
                    leave_out("Builtins", "empty the other entries' download command lines",
                              "synchronet-builtins")},
          .play = [entry_block](const Bbs& bbs, const Guide& guide, const Site& site,
                                const std::vector<std::string>& requested, bool one_file,
                                const std::string& received) {
            return play_synchronet(bbs, guide, site, requested, one_file, received, entry_block);
          }};
}

}  // namespace

// Built on the first call and kept for the whole run, so references to a Bbs or its steps stay
// valid. In own_dirs parents stand before their children, and each level is listed because
// make_own_dir gives away only the last directory of a path.
const std::vector<Bbs>& all_bbses() {
  static const std::vector<Bbs> bbses = {
      synchronet("Socket", "synchronet-socket"),
      synchronet("Stdio", "synchronet-stdio"),
      {.name = "Enigma",
       .guide = "enigma.md",
       .prefix = "enigma",
       .user_name = "enigma",
       .trevask_dir = "/srv/enigma/trevask/",
       .blocks = {"enigma-setup", "enigma-protocol", "enigma-builtins", "enigma-check"},
       .own_dirs = {"/srv/enigma/", "/srv/enigma/tmp"},
       .has_one_file = false,
       .steps = {leave_out("Setup", "make Trevask's directory and copy its configuration",
                           "enigma-setup"),
                 generic_example("enigma", "enigma.cfg"),
                 ownership("enigma", "enigma"),
                 as_root("enigma", "enigma"),
                 leave_out("Entry", "paste the protocol entry", "enigma-protocol"),
                 {"RecvArgs", "give the entry recvArgs", "enigma-protocol",
                  [](std::string block) {
                    // Cuts from the name through the first closing bracket, so that the array goes
                    // with it. The entry itself stays and can still send, but play_enigma no
                    // longer finds it in the menu, which is the failure this step should show.
                    const std::size_t at = block.find("recvArgs");
                    if (at != std::string::npos) block.erase(at, block.find(']', at) - at + 1);
                    return block;
                  }},
                 leave_out("Builtins", "take the built-in protocols out of the menu",
                           "enigma-builtins")},
       .play = play_enigma},
      {.name = "Wwiv",
       .guide = "wwiv.md",
       .prefix = "wwiv",
       .user_name = "wwiv",
       .trevask_dir = "/home/wwiv/trevask/",
       .blocks = {"wwiv-setup", "wwiv-spawnopt", "wwiv-environment", "wwiv-batch", "wwiv-check"},
       .own_dirs = {"/home/wwiv/", "/home/wwiv/e", "/home/wwiv/e/2", "/home/wwiv/e/2/batch",
                    "/home/wwiv/e/2/temp"},
       .has_one_file = true,
       .steps = {leave_out("Setup", "make Trevask's directory and copy its configuration",
                           "wwiv-setup"),
                 generic_example("wwiv", "wwiv.cfg"), ownership("wwiv", "wwiv"),
                 as_root("wwiv", "wwiv"),
                 leave_out("Spawnopt", "set the spawn options", "wwiv-spawnopt"),
                 leave_out("Environment", "set the environment", "wwiv-environment"),
                 leave_out("Entry", "add the external protocol", "wwiv-batch")},
       .play = play_wwiv},
      {.name = "Mystic",
       .guide = "mystic.md",
       .prefix = "mystic",
       .user_name = "mystic",
       .trevask_dir = "/mystic/trevask/",
       .blocks = {"mystic-setup", "mystic-environment", "mystic-batch", "mystic-check"},
       .own_dirs = {"/mystic/", "/mystic/temp4"},
       .has_one_file = true,
       .steps = {leave_out("Setup", "make Trevask's directory and copy its configuration",
                           "mystic-setup"),
                 generic_example("mystic", "mystic.cfg"), ownership("mystic", "mystic"),
                 as_root("mystic", "mystic"),
                 leave_out("Environment", "set the environment", "mystic-environment"),
                 leave_out("Entry", "add the protocols", "mystic-batch")},
       .play = play_mystic},
      {.name = "DosEmulator",
       .guide = "dos-emulator.md",
       .prefix = "dos",
       .user_name = "dosbbs",
       .trevask_dir = "/srv/dosbbs/trevask/",
       .blocks = {"dos-setup", "dos-command", "dos-environment", "dos-check"},
       .own_dirs = {"/srv/dosbbs/", "/srv/dosbbs/drive_c", "/srv/dosbbs/drive_c/BBS",
                    "/srv/dosbbs/drive_c/BBS/NODE1"},
       .has_one_file = false,
       .steps = {leave_out("Setup", "make Trevask's directory and copy its configuration",
                           "dos-setup"),
                 generic_example("dos", "dosbbs.cfg"), ownership("dos", "dosbbs"),
                 as_root("dos", "dosbbs"),
                 leave_out("Environment", "set the environment", "dos-environment"),
                 leave_out("Entry", "give the BBS the protocol command line", "dos-command")},
       .play = play_dos},
  };
  return bbses;
}

}  // namespace trevask::guides
