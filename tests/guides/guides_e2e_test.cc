// The BBS guides in docs/ followed as written, from the installed package.
// The Debian package is unpacked into a scratch root that stands for "/";
// every place the guides and the installed examples name is moved under it.
// Each case runs the guide's setup commands (root's and the BBS user's),
// takes its environment lines and its BBS entry, and plays the BBS: the
// rules by which it offers the entry to a caller, how it starts it and hands
// the caller's line over, and how it credits what was sent. Real rz
// receives at the caller's end. The same is done with each step of the guide
// left out, and that must fail.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "guides/bbs_model.h"
#include "support/caller_line.h"
#include "support/replace_all.h"
#include "support/run_program.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace trevask::guides {
namespace {

namespace fs = std::filesystem;
using testing::replace_all;

// The package the package tests built, unpacked under the scratch root,
// with the places its examples and guides name moved. "" or the problem.
std::string install_package(const Places& places) {
  const std::string& root = places.root();
  const fs::path build = fs::path(TREVASK_PACKAGE_DIR) / "tree" / "build";
  std::string deb;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(build, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("trevask_") && name.ends_with(".deb")) deb = entry.path().string();
  }
  if (deb.empty())
    return "no trevask_*.deb in " + build.string() + " (the package_build test makes it)";
  const auto unpacked = testing::shell(root, "dpkg -x " + shell_quote(deb) + " .");
  if (unpacked.status != 0) return "dpkg -x failed: " + unpacked.output;
  for (const auto& entry : fs::recursive_directory_iterator(root + "/usr/share/doc/trevask")) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    testing::write_file(path, places.relocate(testing::read_file(path)));
  }
  return "";
}

struct Case {
  const Bbs* bbs;
  bool one_file;
  Step left_out;  // the whole guide when its block is empty
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.bbs->name;
}

std::vector<Case> all_cases() {
  std::vector<Case> cases;
  for (const Bbs& bbs : all_bbses()) {
    cases.push_back({&bbs, false, {}});
    if (bbs.has_one_file) cases.push_back({&bbs, true, {}});
    for (const Step& step : bbs.steps) cases.push_back({&bbs, false, step});
  }
  return cases;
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

class GuidesE2e : public ::testing::TestWithParam<Case> {};

TEST_P(GuidesE2e, TheGuideAsWrittenDeliversWithAdAndCommentAndEveryStepIsNeeded) {
  const Case& c = GetParam();
  const Bbs& bbs = *c.bbs;
  const BbsUser user = bbs_user();
  if (c.left_out.owner_only && !user.distinct) {
    GTEST_SKIP() << "ownership is seen only when the test runs as root, playing another user";
  }
  Places places;
  ASSERT_TRUE(places.ready());
  const std::string& root = places.root();
  const std::string installed = install_package(places);
  ASSERT_EQ(installed, "");

  // The guide as installed, maybe without one of its steps.
  Guide guide(root + "/usr/share/doc/trevask/guides/" + bbs.guide);
  for (const std::string& block : bbs.blocks) {
    ASSERT_TRUE(guide.has(block)) << "no block " << block << " in " << bbs.guide;
  }
  if (!c.left_out.block.empty()) guide.change(c.left_out.block, c.left_out.change);

  // The BBS's own tree and the CD-ROM, before the sysop's steps.
  Site site{.root = root, .user = user, .places = &places};
  for (const std::string& dir : bbs.own_dirs) site.make_own_dir(site.at(dir));
  const std::string cdrom = site.at("/media/cdrom0/FILES");
  for (const auto& [name, content] : files()) testing::write_file(cdrom + "/" + name, content);
  testing::write_file(root + "/make/README.TXT", "Read me.\r\n");
  ASSERT_EQ(testing::shell(root + "/make", "zip -q -j " + cdrom + "/GAMMA.ZIP README.TXT").status,
            0);

  // The sysop's commands, as written.
  const std::string setup = site.run_setup(guide.block(bbs.prefix + "-setup"), bbs.user_name);
  const std::string trevask_dir = site.at(bbs.trevask_dir);
  const std::string log = trevask_dir + "trevask.log";

  std::vector<std::string> requested = {cdrom + "/GAMMA.ZIP"};
  if (!c.one_file) {
    for (const auto& [name, content] : files()) requested.push_back(cdrom + "/" + name);
  }
  const std::string received = root + "/received";
  testing::make_dirs(received);
  // A sysop sees a command of the setup fail; the BBS would still run.
  const Outcome outcome = play(bbs, guide, site, requested, c.one_file, received);

  std::string problem = setup.empty() ? outcome.problem : "the setup commands failed: " + setup;
  if (!problem.empty() && testing::file_exists(log)) {
    for (const std::string& line : lines_of(testing::read_file(log))) {
      const std::size_t error = line.find("ERROR");
      if (error != std::string::npos) problem += "; Trevask's log: " + line.substr(error);
    }
  }
  if (problem.empty()) {
    const auto ad = testing::shell(received, "unzip -p GAMMA.ZIP BBSAD.TXT");
    const auto comment = testing::shell(received, "unzip -z GAMMA.ZIP");
    const std::string shipped_ad =
        testing::read_file(root + "/usr/share/doc/trevask/examples/BBSAD.TXT");
    const std::string shipped_comment =
        testing::read_file(root + "/usr/share/doc/trevask/examples/COMMENT.TXT");
    if (ad.output != shipped_ad) {
      problem = "the archive came without the ad";
    } else if (comment.output.find(shipped_comment.substr(0, shipped_comment.find('\r'))) ==
               std::string::npos) {
      problem = "the archive came without the comment";
    } else if (testing::shell(received, "unzip -p GAMMA.ZIP README.TXT").output != "Read me.\r\n") {
      problem = "the archive's own file was changed";
    }
    if (testing::file_exists(log) && !testing::read_file(log).empty()) {
      problem = "Trevask logged: " + testing::read_file(log);
    }
    for (const auto& entry : fs::recursive_directory_iterator(trevask_dir + "work")) {
      if (problem.empty() && entry.is_regular_file())
        problem = "left in the work area: " + entry.path().string();
    }
    for (const auto& [name, content] : files()) {
      if (!c.one_file && problem.empty() && testing::read_file(received + "/" + name) != content) {
        problem = name + " did not arrive whole";
      }
    }
  }

  if (c.left_out.block.empty()) {
    EXPECT_EQ(problem, "") << outcome.details;
  } else {
    EXPECT_NE(problem, "")
        << "the guide works without its step \"" << c.left_out.name
        << "\": the step is not needed, or this test does not see what it is for";
    if (!problem.empty()) std::cout << "without \"" << c.left_out.name << "\": " << problem << "\n";
  }
}

INSTANTIATE_TEST_SUITE_P(Guides, GuidesE2e, ::testing::ValuesIn(all_cases()), [](const auto& info) {
  const Case& c = info.param;
  std::string name = c.bbs->name;
  if (c.one_file) name += "OneFile";
  if (!c.left_out.block.empty()) name += "Without" + c.left_out.id;
  return name;
});

}  // namespace
}  // namespace trevask::guides
