// The driver's transfer log (DSZLOG): a batch BBS credits a download from the
// lines the driver wrote there, one a file, each naming the file it sent. The
// driver sent staged copies from the work area; the BBS asked for the files
// on its drives. After the driver has ended, each copy's path in the log is
// put back to the path of the file it was made from.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trevask {

class DosFs;
struct StagedFiles;

// One path to put back: `from` as the driver may have written it, `to` in
// its place. `any_case` for a DOS path, which a DOS driver may have
// upper-cased.
struct LoggedPath {
  std::string from;
  std::string to;
  bool any_case = false;
};

// `log` with, on each line, the first whole path of `paths` (the longest
// first) replaced: a path counts only where it stands as a word of its own,
// between the line's start or a blank and a blank or the line's end. Lines
// that name no such path, and the line ends, stay exactly as they were.
std::string put_back_logged_paths(std::string_view log, const std::vector<LoggedPath>& paths);

// Rewrites the transfer log `log_path` (the BBS's DSZLOG, a host path as the
// BBS sets it; nothing when it is empty) so that it names the files the BBS
// asked for instead of their staged copies, in their host form and in their
// DOS form. A log that is not there, or not a plain file, is left alone.
void rewrite_transfer_log(DosFs& fs, const StagedFiles& staged, const std::string& log_path);

}  // namespace trevask
