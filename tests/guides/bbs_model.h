// The BBSes of the guides, as the guides' test plays them: where each keeps
// its things, which of the guide's blocks are its steps, and its rules for
// offering a protocol to a caller, starting it, handing the caller's line
// over and crediting what was sent.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace trevask::guides {

// Where the places the guides and the examples name are on this machine:
// the package's files and /sbbs under a scratch root, and each of the
// others in a directory of its own of no greater length (/tmp/XXXXXX for
// /srv/enigma).
class Places {
 public:
  Places();
  ~Places();
  Places(const Places&) = delete;
  Places& operator=(const Places&) = delete;

  bool ready() const { return ready_; }
  const std::string& root() const { return root_; }
  // `text` with every place moved.
  std::string relocate(const std::string& text) const;

 private:
  bool ready_ = true;
  std::string root_;
  std::vector<std::pair<std::string, std::string>> moved_;
};

// The blocks of a guide that follow "<!-- test: NAME -->", without their
// fence lines.
class Guide {
 public:
  explicit Guide(const std::string& path);
  bool has(const std::string& name) const { return blocks_.count(name) != 0; }
  std::string block(const std::string& name) const;
  void change(const std::string& name, const std::function<std::string(std::string)>& change);

 private:
  std::map<std::string, std::string> blocks_;
};

// One step of a guide, and the guide's block without it.
struct Step {
  std::string id;    // for the test's name
  std::string name;  // what the step does
  std::string block;
  std::function<std::string(std::string)> change;
  bool owner_only = false;  // seen only when the test can play another user
};

// Who the BBS runs as: another user when the test runs as root (nobody),
// else the test's own.
struct BbsUser {
  uid_t uid;
  gid_t gid;
  bool distinct;
};
BbsUser bbs_user();

// The machine under the scratch root.
struct Site {
  std::string root;  // the scratch root: the package, and the test's own files
  BbsUser user;
  const Places* places;

  std::string at(const std::string& path) const { return places->relocate(path); }

  // A directory of the BBS's own, as its installation left it.
  void make_own_dir(const std::string& path) const;
  void give(const std::string& path) const;
  // The guide's setup commands through /bin/sh -e, root's and (sudo -u)
  // the BBS user's: "" when they all ran, else the last thing they said.
  std::string run_setup(const std::string& commands, const std::string& user_name) const;
  // `argv` run as the BBS's user.
  std::vector<std::string> as_user(std::vector<std::string> argv) const;
};

// What came of a download: empty `problem` when the BBS started the entry,
// the program sent every file to rz and the BBS credited every one.
struct Outcome {
  std::string problem;
  std::string details;
};

// How the BBS starts the entry it chose, and how it then credits the files.
struct Launch {
  std::vector<std::string> argv;
  std::string cwd;
  std::map<std::string, std::string> env;
  enum class Hand { socket, terminal, device } hand = Hand::terminal;
  std::string list;  // the download list the BBS writes
  std::string list_text;
  std::string dszlog;  // the log the BBS reads, "" for none
  // The guide's check of the setup, run through /bin/sh as the BBS's user
  // with the launch's environment before the call; it must pass.
  std::string check;
  // Whether the BBS counts `path` as sent, from its log (or the exit code).
  std::function<bool(const std::string& log, int exit_code, const std::string& path)> credited;
};

// The socket's number in the program, as a BBS passes it.
constexpr int kSocketNumber = 7;

// Runs the launch with rz at the caller's end: the program's exit code, and
// each requested file credited.
Outcome run_launch(Launch launch, const Site& site, const std::vector<std::string>& requested,
                   const std::string& received);

// The lines of `text`, empty ones left out.
std::vector<std::string> lines_of(const std::string& text);
std::vector<std::string> words(const std::string& text);

struct Bbs;
using Play = std::function<Outcome(const Bbs&, const Guide&, const Site&,
                                   const std::vector<std::string>& requested, bool one_file,
                                   const std::string& received)>;

struct Bbs {
  std::string name;
  std::string guide;
  std::string prefix;       // of its blocks' names
  std::string user_name;    // the user the guide has it run as
  std::string trevask_dir;  // where the guide keeps Trevask's files
  std::vector<std::string> blocks;
  std::vector<std::string> own_dirs;  // under the root, before the guide's steps
  bool has_one_file;                  // a command line for one file beside the batch's
  std::vector<Step> steps;
  Play play;
};

const std::vector<Bbs>& all_bbses();

inline Outcome play(const Bbs& bbs, const Guide& guide, const Site& site,
                    const std::vector<std::string>& requested, bool one_file,
                    const std::string& received) {
  return bbs.play(bbs, guide, site, requested, one_file, received);
}

}  // namespace trevask::guides
