// The files and directories the configuration names: the work area, the log,
// the advertisement, the comment and prompt files, the drives to process.
#include <cerrno>
#include <cstring>

#include "main/check_setup.h"

namespace trevask {
namespace {

std::string reason(int error) {
  return std::strerror(error);
}

// One setting's findings, with what they all share.
class Reporter {
 public:
  Reporter(std::vector<Finding>& out, std::string setting, int line)
      : out_(out), setting_(std::move(setting)), line_(line) {}

  void fault(const std::string& path, const std::string& problem) {
    out_.push_back({Finding::Kind::fault, setting_, line_, path, problem});
  }
  void note(const std::string& path, const std::string& problem) {
    out_.push_back({Finding::Kind::note, setting_, line_, path, problem});
  }

 private:
  // Refers to the caller's vector, which must outlive the reporter; reporters built on the same
  // vector append in call order, and that is the order run_check prints.
  std::vector<Finding>& out_;
  std::string setting_;
  int line_;
};

int line_of(const Config& config, std::string_view key) {
  const auto it = config.sources.keys.find(key);
  return it == config.sources.keys.end() ? 0 : it->second.line;
}

// The drive a DOS path lies on (its own, or the current one); 0 for a host path.
char drive_of(std::string_view path, const DriveMap& drives) {
  if (is_host_path(path)) return 0;
  // An explicit letter is upper-cased, so "d:\x" gives 'D'; a path such as "X\Y" has no colon in
  // second place and falls to the current drive.
  if (path.size() >= 2 && path[1] == ':') return dos_upper(path[0]);
  return drives.current_drive();
}

std::string unmapped(char drive) {
  return std::string("drive ") + drive + ": is not mapped (set TREVASK_DRIVE_" + drive +
         " to its directory)";
}

// Works on the text alone and asks the host nothing: "/a/b" gives "/a", "/a" gives "/", and a bare
// "a" gives ".".
std::string parent_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The host path of `path`, or a fault naming its drive.
std::optional<std::string> resolve(std::string_view path, const CheckInput& input,
                                   Reporter& report) {
  std::optional<std::string> host = input.drives.to_host(path);
  // The fault is recorded here, so a caller that gets nullopt returns without adding one of its
  // own.
  if (!host) report.fault(std::string(path), unmapped(drive_of(path, input.drives)));
  return host;
}

// A file the run reads: it must be there, a file, and readable.
void check_readable_file(std::string_view path, const CheckInput& input, Reporter& report) {
  const std::optional<std::string> host = resolve(path, input, report);
  if (!host) return;
  const PathState state = input.probe.state(*host);
  if (state.error != 0) {
    report.fault(*host, "cannot be read: " + reason(state.error));
  } else if (state.directory) {
    // Tested before access, since a directory can grant read permission and would otherwise pass
    // as a file.
    report.fault(*host, "is a directory, not a file");
  } else if (int error = input.probe.access(*host, kMayRead); error != 0) {
    report.fault(*host, "cannot be read by this user: " + reason(error));
  }
}

// The directory that holds the work area and the lock files, as the run
// finds or makes it.
void check_work_dir(const Config& config, const CheckInput& input, std::vector<Finding>& out) {
  // Judges the directory that would hold the work area, not the area itself, and stops at the
  // first fault; only the separator note can come before it.
  Reporter report(out, "WORK_DIR", line_of(config, "WORK_DIR"));
  const std::string& work_dir = config.work_dir;
  // Node 2 gives "WORK2", so WORK_DIR "C:\BBS\" names C:\BBS\WORK2 while "C:\BBS" names
  // C:\BBSWORK2.
  const std::string sub = "WORK" + std::to_string(input.command_line.node_number);
  const std::optional<std::string> area = resolve(work_dir + sub, input, report);
  if (!area) return;
  // Taken from the resolved area rather than from WORK_DIR, so that without a closing separator
  // the directory examined is the one that would really hold the area.
  const std::string dir = parent_of(*area);
  const bool ends_with_separator =
      !work_dir.empty() && (work_dir.back() == '\\' || work_dir.back() == '/');
  if (!work_dir.empty() && !ends_with_separator) {
    report.note(*area,
                "names are appended to WORK_DIR without a separator, so the work area is this; "
                "end WORK_DIR with \\ or / to work inside it");
  }
  const PathState state = input.probe.state(dir);
  // Without a closing separator a missing directory is not excused: it goes on to the error branch
  // below and becomes a fault.
  if (state.error == ENOENT && ends_with_separator) {
    // The run makes the last directory itself, inside one that is there.
    const std::string parent = parent_of(dir);
    const PathState above = input.probe.state(parent);
    const int error =
        above.error != 0 ? above.error : input.probe.access(parent, kMayWrite | kMayRun);
    if (error != 0 || !above.directory) {
      // An error of 0 here means the parent exists and grants access but is no directory, so
      // ENOTDIR supplies the reason.
      report.fault(dir, "does not exist, and cannot be made in " + parent + ": " +
                            reason(error != 0 ? error : ENOTDIR));
    } else {
      report.note(dir, "does not exist yet: the first run makes it");
    }
    // Leaves here because state.error is still ENOENT, which the next test would report as a
    // fault.
    return;
  }
  if (state.error != 0) {
    report.fault(dir, "cannot be used: " + reason(state.error));
  } else if (!state.directory) {
    report.fault(dir, "is not a directory");
  } else if (int error = input.probe.access(dir, kMayWrite | kMayRun); error != 0) {
    report.fault(dir, "is not writable by this user: " + reason(error));
  } else if (state.others_write) {
    // This is tested ahead of the rename risk, so a directory with both troubles shows this one
    // first and the other only once it is cured.
    report.fault(dir,
                 "is writable by other users, who could place lock files or links where the "
                 "nodes put theirs: make it the BBS's own (chmod o-w)");
  } else if (const std::optional<UnsafeDir> unsafe = input.probe.rename_risk(dir)) {
    // A run refuses such a tree: archivers and drivers reach the copies by path.
    report.fault(unsafe->path,
                 unsafe->risk == RenameRisk::foreign_owner
                     ? "belongs to another user, who could rename the work area while a child "
                       "works: make root or this node's user its owner"
                     : "others can rename what it holds while a child works: chmod +t or go-w it");
  }
}

// The log is appended to, and made when it is not there; nothing is
// written or made here.
void check_log_file(const Config& config, const CheckInput& input, std::vector<Finding>& out) {
  Reporter report(out, "LOG_FILE", line_of(config, "LOG_FILE"));
  if (config.log_file.empty()) {
    report.note("", "no log file: errors are shown but not kept");
    return;
  }
  const std::optional<std::string> host = resolve(config.log_file, input, report);
  if (!host) return;
  const PathState state = input.probe.state(*host);
  // A missing log is no finding as long as its directory exists and lets this user add a file.
  if (state.error == ENOENT) {
    const std::string dir = parent_of(*host);
    const PathState above = input.probe.state(dir);
    const int error = above.error != 0 ? above.error : input.probe.access(dir, kMayWrite | kMayRun);
    if (error != 0 || !above.directory) {
      report.fault(*host, "cannot be made in " + dir + ": " + reason(error != 0 ? error : ENOTDIR));
    }
  } else if (state.error != 0) {
    report.fault(*host, "cannot be opened for append: " + reason(state.error));
  } else if (state.directory) {
    report.fault(*host, "is a directory, not a file");
  } else if (int error = input.probe.access(*host, kMayWrite); error != 0) {
    report.fault(*host, "cannot be opened for append: " + reason(error));
  }
}

void check_prompts(const Config& config, const CheckInput& input, std::vector<Finding>& out) {
  const std::pair<const char*, const std::string*> prompts[] = {
      {"PROC_PROMPT", &config.proc_prompt},
      {"DL_PROMPT", &config.dl_prompt},
      {"DELAY_PROMPT", &config.delay_prompt},
      {"ABORT_PROMPT", &config.abort_prompt},
  };
  for (const auto& [key, prompt] : prompts) {
    // Only a prompt that begins with '%' is treated as naming a file; the emptiness test keeps
    // front() off an empty string.
    if (prompt->empty() || prompt->front() != '%') continue;
    Reporter report(out, key, line_of(config, key));
    // Drops the '%' without copying: "%C:\P.TXT" is checked as "C:\P.TXT". The view stays valid
    // because config outlives the call.
    check_readable_file(std::string_view(*prompt).substr(1), input, report);
  }
}

void check_comment_files(const Config& config, const CheckInput& input, std::vector<Finding>& out) {
  if (!config.comment_archives) return;
  for (const ArchiverDef& archiver : config.archivers) {
    const std::string file = redirected_input(archiver.comment_command);
    if (file.empty()) continue;
    // The line comes from the archiver itself, because line_of gives a single line for a key and
    // ARC_COMMENT is checked once for each archiver.
    Reporter report(out, "ARC_COMMENT", archiver.comment_line);
    check_readable_file(file, input, report);
  }
}

void check_drives(const Config& config, const CheckInput& input, std::vector<Finding>& out) {
  Reporter report(out, "PROC_DRIVE", line_of(config, "PROC_DRIVE"));
  // Letters already handled; with drives C, D and C again, an unmapped C is reported once.
  std::string seen;
  for (char drive : config.proc_drives) {
    if (seen.find(drive) != std::string::npos) continue;
    seen += drive;
    // No host path exists for an unmapped drive, so the path is left empty and format_finding
    // leaves it out.
    if (!input.drives.mapped(drive)) report.fault("", unmapped(drive));
  }
}

}  // namespace

std::string redirected_input(const std::string& command) {
  // Only the first '<' counts. In "a <b c" the mark is at 2, the name starts at 3 and ends at 4,
  // giving "b".
  const std::size_t mark = command.find('<');
  if (mark == std::string::npos) return "";
  std::size_t start = command.find_first_not_of(" \t", mark + 1);
  if (start == std::string::npos) return "";
  const std::size_t end = command.find_first_of(" \t", start);
  return command.substr(start, end == std::string::npos ? end : end - start);
}

// Each helper only appends to out and returns nothing, so a fault in one does not keep the others
// from running.
void check_paths(const Config& config, const CheckInput& input, std::vector<Finding>& out) {
  check_drives(config, input, out);
  check_work_dir(config, input, out);
  check_log_file(config, input, out);
  if (!config.bbs_ad_file.empty()) {
    Reporter report(out, "BBS_AD_FILE", line_of(config, "BBS_AD_FILE"));
    check_readable_file(config.bbs_ad_file, input, report);
  }
  check_comment_files(config, input, out);
  check_prompts(config, input, out);
}

}  // namespace trevask
