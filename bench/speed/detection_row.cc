// Archive type detection in process against libmagic's magic_file on the
// same files: archives made by the real zip, arj, jlha and arc, and program
// files that carry a self-extractor mark late in the scan.
#include <magic.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive_tools.h"
#include "host/dos_fs_posix.h"
#include "speed/rows.h"
#include "speed/sandbox.h"
#include "steps/archive.h"

namespace trevask::bench {
namespace {

// A program file with a ZIP self-extractor mark late in the scan.
std::string sfx_program(int i) {
  std::string s(30000 + i, '\0');
  s.replace(0, 2, "MZ");
  s.replace(15000 + i, 4, "PK\x03\x04");
  return s;
}

std::vector<std::string> make_files(const std::string& dir, int per_type) {
  // Member names of eight and three characters: the ARC header test counts
  // the zero bytes of the name field.
  const std::string members = "for i in $(seq 1 " + std::to_string(per_type) +
                              "); do head -c $((2000 + i * 37)) /dev/urandom | base64 > "
                              "$(printf DATA%04d.TXT $i); done";
  const std::array<std::string, 4> makers = {
      "zip -q -j Z$i.tmp $m && mv Z$i.tmp Z$i.ZIP",
      "arj a -e -y J$i.arj $m >/dev/null && mv J$i.arj J$i.ARJ",
      "jlha a L$i.tmp $m >/dev/null 2>&1 && mv L$i.tmp L$i.LZH",
      // arc cannot make its temporary files under a TMPDIR of more than
      // about 80 characters: it makes them beside the archive.
      "TMPDIR=. arc a A$i.tmp $m >/dev/null && mv A$i.tmp A$i.ARC",
  };
  std::string script = members;
  for (const std::string& maker : makers) {
    script += "; for i in $(seq 1 " + std::to_string(per_type) +
              "); do m=$(printf DATA%04d.TXT $i); " + maker + " || exit 1; done";
  }
  script += " && rm DATA*.TXT";
  if (run_child({"sh", "-c", script}, dir).exit_code != 0) fail("cannot make the archives");

  std::vector<std::string> names;
  for (const char* kind : {"Z%d.ZIP", "J%d.ARJ", "L%d.LZH", "A%d.ARC", "S%d.EXE"}) {
    for (int i = 1; i <= per_type; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, kind, i);
      names.push_back(name);
    }
  }
  for (int i = 1; i <= per_type; ++i)
    testing::write_file(dir + "/S" + std::to_string(i) + ".EXE", sfx_program(i));
  return names;
}

}  // namespace

Row detection_row(const Sizes& sizes) {
  // The program detects the type of its staged copies, in the node's own
  // work subdirectory: the files are made there and it is held as a run
  // holds it.
  testing::TempDir root;
  const std::string work = root / "WORK1";
  testing::make_dirs(work);
  const std::vector<std::string> names = make_files(work, sizes.detect_files_per_type);
  std::array<std::string, 26> roots{};
  roots['C' - 'A'] = root.path();
  HostDosFs fs(DriveMap(roots, root.path()));
  if (fs.hold_private_dir("C:\\WORK1") != DirHold::held) fail("cannot hold the work directory");
  Config config;
  for (const char* type : {"ZIP", "ARJ", "LZH", "ARC"}) {
    config.archivers.push_back(testing::archiver_entry(type, "", ""));
  }
  std::vector<uint8_t> buffer(config.disk_buffer_size);
  std::vector<std::string> dos_paths;
  std::vector<std::string> host_paths;
  for (const std::string& name : names) {
    dos_paths.push_back("C:\\WORK1\\" + name);
    host_paths.push_back(work + "/" + name);
  }

  magic_t cookie = magic_open(MAGIC_NONE);
  if (cookie == nullptr || magic_load(cookie, nullptr) != 0) fail("libmagic cannot start");
  int recognised = 0;
  for (const std::string& path : dos_paths) {
    recognised += detect_archive_type(config, fs, buffer, path) >= 0;
  }
  if (recognised != static_cast<int>(names.size())) {
    fail("only " + std::to_string(recognised) + " of " + std::to_string(names.size()) +
         " files were recognised");
  }

  const double count = static_cast<double>(names.size());
  SideBySide t = alternate(
      sizes.detect_rounds,
      [&] {
        const double start = seconds_now();
        for (const std::string& path : dos_paths) detect_archive_type(config, fs, buffer, path);
        return (seconds_now() - start) / count;
      },
      [&] {
        const double start = seconds_now();
        for (const std::string& path : host_paths) {
          if (magic_file(cookie, path.c_str()) == nullptr) fail("magic_file failed");
        }
        return (seconds_now() - start) / count;
      });
  magic_close(cookie);

  Row row;
  row.measure = "detection per file in process vs libmagic magic_file (" +
                std::to_string(names.size()) + " archives and SFX programs)";
  row.ours = duration(t.ours) + " a file";
  row.reference = duration(t.reference) + " a file";
  const double faster = t.reference / t.ours;
  row.ratio = times(faster) + " faster";
  row.goal = ">= 20x faster";
  row.met = faster >= 20;
  return row;
}

}  // namespace trevask::bench
