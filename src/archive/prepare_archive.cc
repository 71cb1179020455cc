/*
 * Detects what kind of archive a staged file is, then runs the configured archiver on it, first to
 * insert the BBS advertisement and then to add the comment. A step runs only when the
 * configuration asks for it and the archiver has a command for it, and both outcomes feed one
 * tally that decides the result. Progress goes to the processing window, and a dot is sent to the
 * remote side ahead of each step.
 */
#include "archive/archive.h"
#include "remote/remote.h"
#include "session/session.h"

namespace trevask {
namespace {

// The type as printf's %s would show it (a type may be padded with zeros).
std::string_view shown_type(const std::string& type) {
  return std::string_view(type).substr(0, type.find('\0'));
}

// What is wrong with the ad file, should the insertion fail: the archiver
// itself seldom names the file it could not read.
std::string ad_file_problem(Session& session) {
  const std::string& ad = session.config.bbs_ad_file;
  DosFile file = session.fs.open(ad, Access::read, Share::compatibility);
  // An empty text means that the file opens now, so the ad file does not explain the failure.
  if (file.is_open()) return {};
  return "BBS_AD_FILE " + session.fs.why_not_opened(ad, Access::read);
}

}  // namespace

bool prepare_archive(Session& session, std::string_view staged_path, std::string_view file_name,
                     int processing_window) {
  WindowKit& kit = session.kit;
  const Config& config = session.config;

  const int result = detect_archive_type(config, session.fs, session.disk_buffer, staged_path);
  if (result == kUnknownArchive) {
    kit.print(processing_window, "Unknown archiving format...\n");
    return false;
  }
  // Table indexes and the picture codes 87 and 89 come back in the same int, so this test relies
  // on indexes staying at 10 or below. It has to come before the table is indexed.
  if (result > 10) {
    kit.print(processing_window, "File format is 'GIF'\n");
    return false;
  }

  const ArchiverDef& archiver = config.archivers[static_cast<std::size_t>(result)];
  kit.print(processing_window,
            "Archiving format is '" + std::string(shown_type(archiver.type)) + "'\n");
  remote_send(session, ".");

  const std::string name(file_name);
  int ran = 0;
  int failed = 0;
  auto tally = [&ran, &failed](bool succeeded) {
    ++ran;
    if (!succeeded) ++failed;
  };
  if (!config.bbs_ad_file.empty()) {
    if (!archiver.add_vector.program) {
      kit.print(processing_window, "BBS advertisement file insertion procedure skipped...\n");
    } else {
      kit.print(processing_window, "BBS advertisement file insertion...\n");
      tally(run_archiver(session, archiver.add_vector, " BBS Advertisment Insertion ",
                         {{"@ARCHIVE@", session.fs.host_text(staged_path)},
                          {"@FILE@", session.fs.host_text(config.bbs_ad_file)}},
                         /*direct=*/true, archiver.success_code,
                         "ERROR: Archiver failed to insert BBS ad in '" + name + "'",
                         [&session] { return ad_file_problem(session); }));
    }
  }
  remote_send(session, ".");

  if (config.comment_archives) {
    if (!archiver.comment_vector.program) {
      kit.print(processing_window, "Commenting procedure skipped...\n");
    } else {
      kit.print(processing_window, "Commenting archive...\n");
      tally(run_archiver(session, archiver.comment_vector, " Commenting Archive ",
                         {{"@ARCHIVE@", session.fs.host_text(staged_path)}},
                         archiver.comment_direct, archiver.success_code,
                         "ERROR: Archiver failed to comment '" + name + "'"));
    }
  }
  // True needs at least one run and no failure. With both steps skipped ran is 0 and the answer is
  // false; a good insertion followed by a failed comment gives ran 2, failed 1, also false.
  return ran > 0 && failed == 0;
}

}  // namespace trevask
