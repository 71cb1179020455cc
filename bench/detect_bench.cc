// Detection time per file against `file`, and the time the archive step adds
// per file over running the same archiver commands from a shell loop.
//
//   detect_bench [files-per-type] [archive-step-files]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/archive_tools.h"
#include "core/config.h"
#include "steps/archive.h"
#include "support/test_session.h"
#include "ui/windows.h"

namespace {

using namespace trevask;
using SteadyClock = std::chrono::steady_clock;

double seconds_since(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// Returns the raw status from std::system, where only 0 means success. A failure is reported on
// stderr and the benchmark carries on, since the callers here do not look at the result.
int sh(const std::string& command) {
  int status = std::system(command.c_str());
  if (status != 0) std::fprintf(stderr, "failed (%d): %s\n", status, command.c_str());
  return status;
}

std::string quoted(const std::string& s) {
  return shell_quote(s);
}

// A program file with a ZIP self-extractor mark late in the scan.
std::string sfx_program(int i) {
  // Both the length and the place of the mark move with i: program 1 has 30001 bytes with the mark
  // at 15001, program 50 has 30050 with the mark at 15050. The replaced lengths equal those of the
  // new text, so the size stays as set here.
  std::string s(30000 + i, '\0');
  s.replace(0, 2, "MZ");
  s.replace(15000 + i, 4, "PK\x03\x04");
  return s;
}

// Builds per_type files of each of five kinds in C:\SET, times the in-process detection over all
// of them, then times the file command on the same set, first as one run and then as one run per
// file.
void bench_detection(testing::TestSession& ts, int per_type) {
  const std::string root = ts.drive_root('C');
  sh("mkdir -p " + quoted(root + "/set"));
  std::vector<std::string> names;
  // Shell commands, one per archive type, in the same order as the prefixes and extensions below.
  // The %d stands for the file number and $m for the member's name, which the loop sets.
  const char* makers[] = {
      "zip -q -j Z%d.tmp \"$m\" && mv Z%d.tmp Z%d.ZIP",
      "arj a -e -y J%d.arj \"$m\" >/dev/null && mv J%d.arj J%d.ARJ",
      "jlha a L%d.tmp \"$m\" >/dev/null 2>&1 && mv L%d.tmp L%d.LZH",
      "arc a A%d.tmp \"$m\" >/dev/null && mv A%d.tmp A%d.ARC",
  };
  const char* prefixes[] = {"Z", "J", "L", "A"};
  const char* extensions[] = {".ZIP", ".ARJ", ".LZH", ".ARC"};
  // Member names of eight and three characters: the ARC header test counts
  // the zero bytes of the name field.
  std::string script =
      "cd " + quoted(root + "/set") + " && for i in $(seq 1 " + std::to_string(per_type) +
      "); do head -c $((2000 + i * 37)) /dev/urandom | base64 > $(printf DATA%04d.TXT $i); done";
  sh(script);
  for (int t = 0; t < 4; ++t) {
    // The front half of the loop: it sets m to the member for this round, for example DATA0007.TXT
    // for i = 7.
    std::string loop = "cd " + quoted(root + "/set") + " && for i in $(seq 1 " +
                       std::to_string(per_type) + "); do m=$(printf DATA%04d.TXT $i); ";
    std::string one = makers[t];
    // Turns every %d into the shell's loop variable, so Z%d.tmp becomes Z$i.tmp. Searching again
    // from the start ends, because the replacement holds no %d itself.
    for (auto at = one.find("%d"); at != std::string::npos; at = one.find("%d")) {
      one.replace(at, 2, "$i");
    }
    // The exit applies if either the archiver or the rename fails, so the loop stops at the first
    // archive that cannot be made.
    sh(loop + one + " || exit 1; done");
    for (int i = 1; i <= per_type; ++i) {
      // These names must match what the shell loop made, since both the detection and the file
      // command find the files by them.
      names.push_back(std::string(prefixes[t]) + std::to_string(i) + extensions[t]);
    }
  }
  for (int i = 1; i <= per_type; ++i) {
    testing::write_file(root + "/set/S" + std::to_string(i) + ".EXE", sfx_program(i));
    names.push_back("S" + std::to_string(i) + ".EXE");
  }

  Config config;
  for (const char* type : {"ZIP", "ARJ", "LZH", "ARC"})
    config.archivers.push_back(testing::archiver_entry(type, "", ""));
  std::vector<uint8_t> buffer(4096);
  const int rounds = 20;
  int recognised = 0;
  double archives_time = 0, programs_time = 0;
  for (int r = 0; r < rounds; ++r) {
    for (const std::string& name : names) {
      // Each file is timed on its own, so that its time can go to the sum for archives or the one
      // for programs, which are scanned for the mark.
      auto one = SteadyClock::now();
      // A result of 0 or more counts as recognised. The count runs over all rounds and is divided
      // by them when printed.
      recognised += detect_archive_type(config, ts.fs(), buffer, "C:\\SET\\" + name) >= 0;
      (name.ends_with(".EXE") ? programs_time : archives_time) += seconds_since(one);
    }
  }
  // With 50 files per type there are 250 names, so 20 rounds make 5000 detections: 4000 of
  // archives and 1000 of programs.
  const double ours = (archives_time + programs_time) / (rounds * names.size());
  const double per_archive = archives_time / (rounds * (names.size() - per_type));
  const double per_program = programs_time / (rounds * per_type);

  std::string list;
  // The names need no quoting, as they consist of letters, digits and a dot.
  for (const std::string& name : names) list += " " + name;
  auto start = SteadyClock::now();
  sh("cd " + quoted(root + "/set") + " && file -b" + list + " > /dev/null");
  // The start of the shell and of the one file process is spread over all the files here; the loop
  // below pays for a new process each time.
  const double file_batch = seconds_since(start) / names.size();
  start = SteadyClock::now();
  sh("cd " + quoted(root + "/set") + " && for f in" + list +
     "; do file -b \"$f\"; done > /dev/null");
  const double file_each = seconds_since(start) / names.size();

  std::printf(
      "Detection over %zu files (ZIP, ARJ, LZH, ARC, self-extracting EXE), %d recognised "
      "of %zu:\n",
      names.size(), recognised / rounds, names.size());
  std::printf("  detect_archive_type        %9.2f us per file (archives %.2f, scanned EXE %.2f)\n",
              ours * 1e6, per_archive * 1e6, per_program * 1e6);
  std::printf("  file, one run for all      %9.2f us per file (%.0fx)\n", file_batch * 1e6,
              file_batch / ours);
  std::printf("  file, one run per file     %9.2f us per file (%.0fx)\n", file_each * 1e6,
              file_each / ours);
}

// Runs the archive step and a plain shell loop over equal copies of the same archives and reports
// the difference per file.
void bench_archive_step(testing::TestSession& ts, int files) {
  const std::string root = ts.drive_root('C');
  const std::string work = root + "/WORK0";
  const std::string originals = root + "/orig";
  sh("mkdir -p " + quoted(work) + " " + quoted(originals));
  testing::write_file(root + "/AD.TXT", "Downloaded from The Example BBS\r\n");
  testing::write_file(root + "/COMMENT.TXT", "Visit The Example BBS\n");
  // Each m.txt goes into both a ZIP and an ARJ of the same number, so the two types hold the same
  // data.
  sh("cd " + quoted(originals) + " && for i in $(seq 1 " + std::to_string(files) +
     "); do head -c 20000 /dev/urandom | base64 > m.txt; zip -q -j F$i.ZIP m.txt; "
     "arj a -e -y F$i.ARJ m.txt >/dev/null; done; rm m.txt");
  const std::string ad = root + "/AD.TXT";
  const std::string comment = root + "/COMMENT.TXT";

  struct Kind {
    const char* type;
    const char* ext;
    // A command template for the archive step, with @ARCHIVE@ and @FILE@ marking where the names
    // go.
    std::string add;
    std::string comment;
    std::string shell_loop;  // the same commands, straight from a shell
  };
  const Kind kinds[] = {
      {"ZIP", ".ZIP", "zip -j -q @ARCHIVE@ @FILE@", "zip -q -z @ARCHIVE@ < " + comment,
       "for f in *.ZIP; do zip -j -q \"$f\" " + quoted(ad) + "; zip -q -z \"$f\" < " +
           quoted(comment) + "; done"},
      {"ARJ", ".ARJ", "arj a -e -y @ARCHIVE@ @FILE@", "arj c @ARCHIVE@ -y -z" + comment,
       "for f in *.ARJ; do arj a -e -y \"$f\" " + quoted(ad) + "; arj c \"$f\" -y -z" +
           quoted(comment) + "; done"}};

  // The step takes the advertisement by its DOS path; the shell loop uses the host path of the
  // same file, as root is drive C.
  ts.config().bbs_ad_file = "C:\\AD.TXT";
  ts.config().comment_archives = true;
  ts.progress().processing_started();
  const int processing = ts.progress().processing_window();
  // Adding and commenting change the archives in place, so every timed pass needs untouched
  // copies. The wildcards stay outside the quotes for the shell to expand. This runs before the
  // clock starts.
  const auto restage = [&] {
    sh("rm -f " + quoted(work) + "/* && cp " + quoted(originals) + "/* " + quoted(work));
  };

  std::printf("Archive step over %d files per type (add and comment), against a shell loop:\n",
              files);
  for (const Kind& kind : kinds) {
    // Only the type under test is configured, with the same commands that its shell loop runs.
    ts.config().archivers = {testing::archiver_entry(kind.type, kind.add, kind.comment)};
    double direct = 1e9, ours = 1e9;
    for (int attempt = 0; attempt < 3; ++attempt) {
      restage();
      // The shell's own start is part of this time, spread over all the files.
      auto start = SteadyClock::now();
      sh("cd " + quoted(work) + " && { " + kind.shell_loop + "; } > /dev/null 2>&1");
      direct = std::min(direct, seconds_since(start));

      restage();
      start = SteadyClock::now();
      for (int i = 1; i <= files; ++i) {
        std::string name = "F";
        name += std::to_string(i) + kind.ext;
        ts.archive().prepare_archive("C:\\WORK0\\" + name, name, ts.stager().disk_buffer());
        // Clearing the processing window after each file is counted in the step's time.
        ts.kit().clear(processing);
      }
      // Each side keeps its own best of three attempts, so the two need not come from the same
      // attempt.
      ours = std::min(ours, seconds_since(start));
    }
    // Seconds for the whole pass become milliseconds per file: over 30 files, 0.60 s against 0.63
    // s prints as 20.00, 21.00 and 1.00 added.
    std::printf("  %s  shell loop %7.2f ms per file, Trevask %7.2f ms per file, added %6.2f ms\n",
                kind.type, direct * 1e3 / files, ours * 1e3 / files, (ours - direct) * 1e3 / files);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int per_type = argc > 1 ? std::atoi(argv[1]) : 50;
  const int files = argc > 2 ? std::atoi(argv[2]) : 30;
  trevask::testing::TestSession ts;
  // Both parts share one session and its drive C but work in different directories, and the
  // detection part uses a configuration of its own.
  bench_detection(ts, per_type);
  bench_archive_step(ts, files);
  return 0;
}
