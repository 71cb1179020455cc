/*
 * Plays a guide's BBS on the test machine: moves the places the guide names into scratch
 * directories, cuts the guide into named blocks, runs its setup commands and then one download. A
 * BBS's model reads the blocks and fills a Launch; run_launch writes the download list, opens the
 * caller's line, runs the guide's check and then the program, and judges the exit code and the
 * log. The first stage that fails ends the run with its own message. Places must outlive the Site
 * that points at it, as its destructor removes the directories.
 */
#include "guides/bbs_model.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "support/caller_line.h"
#include "support/replace_all.h"
#include "support/run_program.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace trevask::guides {

namespace fs = std::filesystem;

namespace {

std::string make_temp_dir(const std::string& pattern) {
  std::string path = pattern;
  if (mkdtemp(path.data()) == nullptr) return "";
  chmod(path.c_str(), 0755);  // the BBS's user walks through it
  return path;
}

}  // namespace

Places::Places() : root_(make_temp_dir("/tmp/tg.XXXXXX")) {
  ready_ = !root_.empty();
  // These two lie under root_, while the later entries each get a directory of their own; the
  // destructor counts on these two coming first.
  moved_ = {{"/sbbs/", root_ + "/sbbs/"},
            {"/usr/share/doc/trevask", root_ + "/usr/share/doc/trevask"}};
  for (const char* place : {"/srv/enigma/", "/srv/dosbbs/", "/home/wwiv/", "/mystic/"}) {
    const std::string dir = make_temp_dir("/tmp/XXXXXX");
    ready_ = ready_ && !dir.empty();
    moved_.push_back({place, dir + "/"});
  }
  const std::string cdrom = make_temp_dir("/tmp/XXXXXX");
  ready_ = ready_ && !cdrom.empty();
  moved_.push_back({"/media/cdrom0", cdrom});
}

Places::~Places() {
  std::vector<std::string> dirs = {root_};
  // Skips the two entries under root_, which is already in the list and goes as a whole.
  for (std::size_t i = 2; i < moved_.size(); ++i) dirs.push_back(moved_[i].second);
  for (const std::string& dir : dirs) {
    if (!dir.empty())
      testing::shell("/", "chmod -R u+w " + shell_quote(dir) + "; rm -rf " + shell_quote(dir));
  }
}

// One pass from left to right, so text just put in is not searched again: the new path for /sbbs/
// itself contains /sbbs/ and would otherwise be moved twice. With the root /tmp/tg.a1b2c3,
// "/sbbs/node3" becomes "/tmp/tg.a1b2c3/sbbs/node3".
std::string Places::relocate(const std::string& text) const {
  std::string result;
  for (std::size_t at = 0; at < text.size();) {
    bool moved = false;
    for (const auto& [from, to] : moved_) {
      if (text.compare(at, from.size(), from) == 0) {
        result += to;
        at += from.size();
        moved = true;
        break;
      }
    }
    if (!moved) result += text[at++];
  }
  return result;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string word; in >> word;) result.push_back(word);
  return result;
}

Guide::Guide(const std::string& path) {
  const std::string text = testing::read_file(path);
  const std::string mark = "<!-- test: ";
  for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
    const std::size_t name_end = text.find(" -->", at);
    const std::string name = text.substr(at + mark.size(), name_end - at - mark.size());
    const std::size_t open = text.find("```", name_end);
    const std::size_t body = text.find('\n', open) + 1;
    // The search starts at the newline that ends the opening fence line, so that an empty block
    // finds its closing fence too: close is then body - 1 and the length 0. Any other block keeps
    // its last newline.
    const std::size_t close = text.find("\n```", body - 1);
    blocks_[name] = text.substr(body, close - body + 1);
  }
}

// An unknown name and an emptied block both give "", so a step left out reads like a block the
// guide does not have.
std::string Guide::block(const std::string& name) const {
  const auto it = blocks_.find(name);
  return it == blocks_.end() ? "" : it->second;
}

void Guide::change(const std::string& name, const std::function<std::string(std::string)>& change) {
  blocks_[name] = change(block(name));
}

BbsUser bbs_user() {
  if (geteuid() == 0) return {65534, 65534, true};
  return {getuid(), getgid(), false};
}

// Giving a file away needs root, and distinct is set only then; a failure of chown is not
// reported.
void Site::give(const std::string& path) const {
  if (user.distinct) (void)chown(path.c_str(), user.uid, user.gid);
}

// Only the last directory of the path changes hands, so a BBS whose user must write at several
// levels lists each of them.
void Site::make_own_dir(const std::string& path) const {
  testing::make_dirs(path);
  give(path);
}

// --clear-groups drops root's supplementary groups, which the BBS's user would otherwise keep, and
// "--" stops setpriv from reading argv's options as its own. An empty argv yields the bare prefix,
// which run_setup needs.
std::vector<std::string> Site::as_user(std::vector<std::string> argv) const {
  if (!user.distinct) return argv;
  std::vector<std::string> wrapped = {"setpriv", "--reuid=" + std::to_string(user.uid),
                                      "--regid=" + std::to_string(user.gid), "--clear-groups",
                                      "--"};
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  return wrapped;
}

// The sudo the guides' commands call: the test is root, and "-u USER" runs
// the rest as the BBS's user; the user's name in root's command (install
// -o USER -g USER) stands for its number.
const char kSudo[] = R"(#!/bin/sh
if [ "$1" = -u ]; then
  [ "$2" = "$BBS_USER" ] || { echo "sudo: unknown user $2" >&2; exit 1; }
  shift 2
  exec $AS_BBS "$@"
fi
n=$#
option=
while [ $n -gt 0 ]; do
  word=$1
  shift
  n=$((n - 1))
  if [ "$word" = "$BBS_USER" ]; then
    case $option in -g) word=$BBS_GID ;; *) word=$BBS_UID ;; esac
  fi
  option=$word
  set -- "$@" "$word"
done
exec "$@"
)";

std::string Site::run_setup(const std::string& commands, const std::string& user_name) const {
  const std::string bin = root + "/test-bin";
  testing::write_file(bin + "/sudo", kSudo);
  chmod((bin + "/sudo").c_str(), 0755);
  std::string as_bbs;
  // The sudo script expands AS_BBS unquoted, so the shell splits it back into words: for user
  // 65534, "setpriv --reuid=65534 --regid=65534 --clear-groups -- ". When the BBS runs as the
  // test's own user it is empty, and sudo -u runs the command directly.
  for (const std::string& word : as_user({})) as_bbs += word + " ";
  testing::write_file(root + "/test-setup.sh", commands);
  const std::string env = "PATH=" + bin + ":" + root + "/usr/bin:$PATH BBS_USER=" + user_name +
                          " BBS_UID=" + std::to_string(user.uid) +
                          " BBS_GID=" + std::to_string(user.gid) + " AS_BBS=" + shell_quote(as_bbs);
  const auto result = testing::shell(root, env + " sh -e " + shell_quote(root + "/test-setup.sh"));
  if (result.status == 0) return "";
  // lines_of drops empty lines, so a failure cannot come back as "", which means success.
  const std::vector<std::string> said = lines_of(result.output);
  return said.empty() ? "exit code " + std::to_string(result.status) : said.back();
}

Outcome run_launch(Launch launch, const Site& site, const std::vector<std::string>& requested,
                   const std::string& received) {
  testing::write_file(launch.list, launch.list_text);
  site.give(launch.list);
  // A log left by an earlier run could credit files that this run did not send.
  if (!launch.dszlog.empty()) fs::remove(launch.dszlog);
  launch.env["PATH"] = site.root + "/usr/bin:" + std::getenv("PATH");

  using testing::LineKind;
  const LineKind kind = launch.hand == Launch::Hand::socket     ? LineKind::socket
                        : launch.hand == Launch::Hand::terminal ? LineKind::terminal
                                                                : LineKind::device;
  testing::CallerLine line(kind, site.root);
  if (!line.ready()) return {"the caller's line could not be made", ""};
  testing::ProgramRun run;
  run.fast_clock = false;  // sz keeps its own time-outs
  run.cwd = launch.cwd;
  if (kind == LineKind::socket) run.handed_down.push_back({line.program_fd, kSocketNumber});
  if (kind == LineKind::terminal) run.stdio_fd = line.program_fd;
  if (kind == LineKind::device) {
    // The node's device belongs to the user the emulator runs as.
    site.give(fs::canonical(line.device).string());
    launch.env["TREVASK_COM1"] = line.device;
  }
  // Copied after the device's case has added TREVASK_COM1; the check below takes the same map.
  run.env = launch.env;
  if (!launch.check.empty()) {
    testing::ProgramRun check;
    check.fast_clock = false;
    check.cwd = launch.cwd;
    check.env = launch.env;
    check.argv = site.as_user({"/bin/sh", "-c", lines_of(launch.check).at(0)});
    const testing::ProgramResult checked = testing::run_program(check);
    if (checked.exit_code != 0 || checked.output.find("a run would work.") == std::string::npos) {
      return {"the guide's check finds the setup broken", launch.check + checked.output};
    }
  }
  // timeout stands outside the change of user, so that as root it can still signal the program. It
  // sends TERM after 60 seconds and KILL 5 seconds later; a run that TERM ends shows up as exit
  // code 124.
  std::vector<std::string> argv = {"timeout", "-k", "5", "60"};
  for (const std::string& word : site.as_user(launch.argv)) argv.push_back(word);
  run.argv = argv;
  testing::RzCaller rz(line, received);
  const testing::ProgramResult result = testing::run_program(run);
  rz.finish();

  std::string details = "command:";
  for (const std::string& word : launch.argv) details += " " + word;
  details += "\noutput: " + result.output + "\nrz: " + testing::read_file(site.root + "/rz.log");
  const std::string log = !launch.dszlog.empty() && testing::file_exists(launch.dszlog)
                              ? testing::read_file(launch.dszlog)
                              : "";
  details += "\nDSZ log: " + log;
  // Comes before the crediting, so credited is asked only about runs that ended with 0.
  if (result.exit_code != 0)
    return {"the program ended with " + std::to_string(result.exit_code), details};
  if (log.find("/work/WORK") != std::string::npos)
    return {"the DSZ log names a staged copy", details};
  for (const std::string& path : requested) {
    if (!launch.credited(log, result.exit_code, path))
      return {"the BBS does not credit " + path, details};
  }
  return {"", details};
}

}  // namespace trevask::guides
