// ZIP archives staged, given the advertisement and commented by a whole run
// with the real zip, against a bare shell loop making the same copies and
// the same two zip runs per file (the comment read through "<").
#include <cstdio>
#include <string>
#include <vector>

#include "speed/rows.h"
#include "speed/sandbox.h"
#include "steps/archive.h"

namespace trevask::bench {

Row archive_row(const Sizes& sizes) {
  Sandbox box({.zip_archiver = true});
  const std::string area = box.e() + "/zips";
  testing::make_dirs(area);
  // The sizes differ from file to file: 20037 random bytes for the first, 37 more for each next
  // one, before base64 lengthens them. The exit turns any failed step into a nonzero code for the
  // check below.
  const std::string make =
      "cd " + shell_quote(area) + " && for i in $(seq 1 " + std::to_string(sizes.zip_files) +
      "); do n=$(printf %03d $i); head -c $((20000 + i * 37)) /dev/urandom | base64 > M$n.TXT"
      " && zip -q -j F$n.ZIP M$n.TXT && rm M$n.TXT || exit 1; done";
  if (run_child({"sh", "-c", make}, area).exit_code != 0) fail("cannot make the ZIP archives");
  std::vector<std::string> files;
  for (int i = 1; i <= sizes.zip_files; ++i) {
    char name[32];
    // The three-digit padding must match the printf in the script above: i = 7 gives /F007.ZIP.
    std::snprintf(name, sizeof name, "/F%03d.ZIP", i);
    files.push_back(area + name);
  }
  const std::string list = box.write_list("ZIPS.LST", files);

  const std::string loop =
      "mkdir \"$W\" && for f in \"$@\"; do c=\"$W/${f##*/}\"; cp --preserve=timestamps \"$f\" "
      "\"$c\" && zip -j -q \"$c\" \"$AD\" && zip -q -z \"$c\" < \"$COMMENT\" || exit 1; done && "
      "rm -r \"$W\"";
  // The word after the script becomes $0, so the files start at $1. Without it "$@" would miss the
  // first archive.
  std::vector<std::string> shell = {"sh", "-c", loop, "sh"};
  shell.insert(shell.end(), files.begin(), files.end());
  const std::map<std::string, std::string> env = {
      {"W", box.scratch() + "/work"}, {"AD", box.ad_file()}, {"COMMENT", box.comment_file()}};

  SideBySide t = alternate(
      sizes.zip_runs, [&] { return box.run("@" + list).seconds; },
      [&] {
        ChildRun run = run_child(shell, box.scratch(), env);
        if (run.exit_code != 0) fail("the shell loop failed");
        return run.seconds;
      });

  Row row;
  row.measure =
      std::to_string(sizes.zip_files) + " ZIP files with zip (ad + comment through \"<\")";
  const double n = sizes.zip_files;
  row.ours = duration(t.ours) + " (" + duration(t.ours / n) + " a file)";
  row.reference = duration(t.reference) + " shell loop (" + duration(t.reference / n) + " a file)";
  // Below 1 means the whole run was faster than the loop: 10.4 s against 10.0 s is 1.04 and meets
  // the goal, 10.6 s does not.
  const double ratio = t.ours / t.reference;
  row.ratio = times(ratio);
  row.goal = "<= 1.05x";
  row.met = ratio <= 1.05;
  return row;
}

}  // namespace trevask::bench
