/*
 * Recognises the type of a staged copy, then runs up to two archiver jobs on it: inserting the BBS
 * ad and adding a comment. Unknown files and GIFs leave before either job. Each job goes through
 * run_archiver, which reports its own failures, so only success or failure is tallied here.
 */
#include "steps/archive_preparer.h"

namespace trevask {
namespace {

// The type as printf's %s would show it (a type may be padded with zeros).
std::string_view shown_type(const std::string& type) {
  // With no NUL, find gives npos and the whole type is kept. The view borrows from `type`, which
  // must outlive it.
  return std::string_view(type).substr(0, type.find('\0'));
}

}  // namespace

// The archiver itself seldom names the file it could not read.
std::string ArchivePreparer::ad_file_problem() {
  // Opening the ad file again is the test: an empty result means it can be read and the cause lies
  // elsewhere.
  const std::string& ad = config_.bbs_ad_file;
  DosFile file = fs_.open(ad, Access::read, Share::compatibility);
  if (file.is_open()) return {};
  return "BBS_AD_FILE " + fs_.why_not_opened(ad, Access::read);
}

bool ArchivePreparer::prepare_archive(std::string_view staged_path, std::string_view file_name,
                                      std::vector<uint8_t>& disk_buffer) {
  const Config& config = config_;

  const int result = detect_archive_type(config, fs_, disk_buffer, staged_path);
  if (result == kUnknownArchive) {
    progress_.recognised(Recognised::unknown, {});
    return false;
  }
  if (result > 10) {
    progress_.recognised(Recognised::gif, {});
    return false;
  }

  // Results up to 10 index the archiver table directly, so it needs an entry for every such type.
  const ArchiverDef& archiver = config.archivers[static_cast<std::size_t>(result)];
  progress_.recognised(Recognised::archive, shown_type(archiver.type));
  caller_.remote_send(".");

  const std::string name(file_name);
  int ran = 0;
  int failed = 0;
  // A job skipped for want of a program is not tallied; one refused because of a stop counts as
  // failed.
  auto tally = [&ran, &failed](bool succeeded) {
    ++ran;
    if (!succeeded) ++failed;
  };
  if (!config.bbs_ad_file.empty()) {
    if (!archiver.add_vector.program) {
      progress_.archive_job(ArchiveJob::ad_skipped);
    } else {
      progress_.archive_job(ArchiveJob::ad_insertion);
      tally(run_archiver(archiver.add_vector, " BBS Advertisment Insertion ",
                         {{"@ARCHIVE@", fs_.host_text(staged_path)},
                          {"@FILE@", fs_.host_text(config.bbs_ad_file)}},
                         /*direct=*/true, archiver.success_code,
                         "ERROR: Archiver failed to insert BBS ad in '" + name + "'",
                         [this] { return ad_file_problem(); }));
    }
  }
  caller_.remote_send(".");

  // Does not depend on the ad's outcome: a failed insertion still lets the comment be tried.
  if (config.comment_archives) {
    if (!archiver.comment_vector.program) {
      progress_.archive_job(ArchiveJob::comment_skipped);
    } else {
      progress_.archive_job(ArchiveJob::commenting);
      tally(run_archiver(archiver.comment_vector, " Commenting Archive ",
                         {{"@ARCHIVE@", fs_.host_text(staged_path)}}, archiver.comment_direct,
                         archiver.success_code,
                         "ERROR: Archiver failed to comment '" + name + "'"));
    }
  }
  // One success and one failure give ran 2, failed 1, hence false; so does a file for which no job
  // ran.
  return ran > 0 && failed == 0;
}

}  // namespace trevask
