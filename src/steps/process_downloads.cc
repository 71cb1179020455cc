#include <new>
#include <optional>
#include <string>
#include <vector>

#include "steps/downloads.h"
#include "steps/request_list.h"

namespace trevask {
namespace {

constexpr std::string_view kNoMemoryForNewList = "ERROR: Insufficient memory (new file list)";

}  // namespace

// Why a copy could not be made, looked at after the failure: the work
// directory, the source, or the copy's own file.
std::string Stager::copy_problem(const std::string& source, const std::string& work_sub,
                                 const std::string& destination) {
  DosFs& fs = fs_;
  if (!fs.holds_private_dir(work_sub)) {
    const std::optional<std::string> host = fs.host_path(work_sub);
    if (!host) return "WORK_DIR " + fs.why_not_opened(work_sub, Access::read);
    return "work directory " + *host +
           " could not be made, or is not a directory of this user's own";
  }
  if (!fs.open(source, Access::read, Share::compatibility).is_open()) {
    return "source " + fs.why_not_opened(source, Access::read);
  }
  return fs.host_text(source) + " could not be read whole, or " + fs.host_text(destination) +
         " could not be written";
}

// Stages one request list entry, or passes it on. `source` is the entry in
// the case the BBS wrote it (the file that is read or passed on). 0 with
// `sent` set to the path that goes to the transfer, or 122 or 200 after
// reporting.
int16_t Stager::process_entry(const std::string& entry, const std::string& source,
                              StagedFiles& staged, std::string& sent) {
  if (stop_.requested()) return kStopped;
  std::string dir;
  std::string name;
  split_path(entry, dir, name);
  caller_.remote_send("\n\r   " + name);
  progress_.file_started(name);

  const std::string& proc_drives = config_.proc_drives;
  if (entry.empty() || proc_drives.find(entry.front()) == std::string::npos) {
    progress_.passed_on(PassedOn::not_on_drive);
    sent = source;
    return 0;
  }

  // Two requested files of one name from different folders would be staged
  // to one path, and the caller would get the second twice and never the
  // first: the later one goes from its drive instead. The host finds names
  // regardless of case, so names that differ only in case are one name here
  // too.
  // "C:FILE.ZIP", a request with no directory, is FILE.ZIP in drive C's
  // current directory: it is shown as requested, but staged as FILE.ZIP.
  const std::string staged_name = name_without_drive(name);
  if (staged.names.contains(staged_name)) {
    progress_.passed_on(PassedOn::same_name);
    sent = source;
    return 0;
  }

  std::string lock_path;
  if (int16_t waited = take_drive_lock(entry.front(), lock_path); waited != 0) {
    return waited;
  }
  sent = join_path(staged.work_sub, staged_name);
  caller_.remote_send(".");
  progress_.copying(entry, sent);
  // A work subdirectory that could not be made ours (a link planted in its
  // place, someone else's directory) is never written through: the copy
  // fails as it would into a missing directory.
  const CopyResult copied =
      fs_.holds_private_dir(staged.work_sub) ? copy_to_work(source, sent) : CopyResult::cant_open;
  release_drive_lock(lock_path);
  if (copied == CopyResult::stopped) return kStopped;

  if (copied == CopyResult::cant_open) {
    reporter_.report_error("ERROR: Can't copy requested file '" + name + "'",
                           copy_problem(source, staged.work_sub, sent));
    return kProcessingFailed;
  }
  if (copied == CopyResult::no_space) {
    progress_.passed_on(PassedOn::no_space);
    sent = source;
    return 0;
  }
  staged.copies.push_back(sent);
  staged.names.insert(staged_name);
  ++tally_.staged;
  if (archive_.prepare_archive(sent, name, disk_buffer_)) ++tally_.changed;
  return 0;
}

bool Stager::allocate_disk_buffer() {
  if (config_.disk_buffer_size == 0) return false;
  try {
    disk_buffer_.assign(config_.disk_buffer_size, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

int16_t Stager::process_downloads(StagedFiles& staged) {
  try {
    return stage_downloads(staged);
  } catch (const std::bad_alloc&) {
    // Out of memory past the lists' own allocations (a name, a path, an
    // archiver's arguments): the lists are gone with the step that held
    // them, so that the report has room, and the run ends as when the new
    // list did not fit.
    reporter_.report_error(kNoMemoryForNewList);
    return kProcessingFailed;
  }
}

std::optional<UnsafeDir> Stager::unsafe_work_area(std::string_view work_sub) const {
  const std::optional<std::string> host = fs_.host_path(work_sub);
  if (!host) return std::nullopt;
  const std::size_t cut = host->find_last_of('/');
  if (cut == std::string::npos) return probe_rename_safety(".");
  return probe_rename_safety(cut == 0 ? "/" : host->substr(0, cut));
}

std::string Stager::work_subdirectory() const {
  return config_.work_dir + "WORK" + std::to_string(command_line_.node_number);
}

int16_t Stager::stage_downloads(StagedFiles& staged) {
  const Config& config = config_;
  progress_.processing_started();

  caller_.remote_send("\n\r");
  caller_.send_prompt(config.proc_prompt);
  const char current_drive = fs_.current_drive();

  if (!config.work_dir.empty()) {
    fs_.make_dir(std::string_view(config.work_dir).substr(0, config.work_dir.size() - 1),
                 kWorkDirMode);
  }
  staged = StagedFiles{};
  staged.work_sub = work_subdirectory();
  // The archiver and the driver reach the copies by their paths: a tree in
  // which another user could rename the way there is refused before
  // anything is copied.
  if (std::optional<UnsafeDir> unsafe = unsafe_work_area(staged.work_sub)) {
    reporter_.report_error(unsafe_dir_message(*unsafe));
    return kProcessingFailed;
  }
  // Made fresh, or taken over when it is a real directory of ours; held
  // until the program ends, which keeps out a second session that was given
  // the same node number by mistake.
  if (fs_.hold_private_dir(staged.work_sub) == DirHold::in_use) {
    reporter_.report_error("ERROR: Node " + std::to_string(command_line_.node_number) +
                           " is already running in another session");
    return kProcessingFailed;
  }

  // The request as the BBS wrote it too: the host's files are looked up by
  // it, so that where a.zip and A.ZIP both exist the one the BBS named is
  // the one used.
  const CommandLine& cl = command_line_;
  const std::string download_spec = cl.download_spec.value_or("");
  const FileSpec request = FileSpec::parse(download_spec);
  const FileSpec written = FileSpec::parse(cl.download_spec_as_given.value_or(download_spec));
  std::vector<std::string> request_list;
  std::string single_source;
  if (request.is_list) {
    int16_t result = read_request_list(written.path, request_list);
    if (result != 0) return result;
  } else {
    request_list.push_back(fs_.drives().to_dos(request.path));
    single_source = fs_.drives().to_dos(written.path);
  }

  // Read a line at a time, the list's vector may have grown to twice the
  // room it needs; it is kept until the end of staging.
  request_list.shrink_to_fit();
  std::vector<std::string> new_list;
  bool allocated = false;
  if (!request_list.empty()) {
    try {
      new_list.resize(request_list.size());
      // Room for a copy of every entry at once: grown a copy at a time, a
      // long list's vectors would stand at up to twice their size.
      staged.copies.reserve(request_list.size());
      staged.originals.reserve(request_list.size());
      allocated = true;
    } catch (const std::bad_alloc&) {
    }
  }
  if (!allocated) {
    // Also a list of blank lines only: there is nothing to send.
    reporter_.report_error(kNoMemoryForNewList);
    return kProcessingFailed;
  }

  sort_entries(request_list);
  tally_.asked = static_cast<int>(request_list.size());

  for (std::size_t j = 0; j < request_list.size(); ++j) {
    const std::string& source = request.is_list ? request_list[j] : single_source;
    const std::size_t copies = staged.copies.size();
    int16_t result = process_entry(request_list[j], source, staged, new_list[j]);
    if (result != 0) return result;
    // The entry a copy was made from goes with it, moved: the list is done
    // with it, and a long list is not held twice.
    if (staged.copies.size() > copies) staged.originals.push_back(std::move(request_list[j]));
    progress_.file_done();
  }

  if (request.is_list) {
    staged.new_file_spec = FileSpec{true, std::string{current_drive, ':'} + "TREVASK." +
                                              std::to_string(command_line_.node_number)};
    int16_t result = write_new_list_file(staged.new_file_spec.path, new_list);
    if (result != 0) return result;
  } else {
    staged.new_file_spec = FileSpec{false, new_list[0]};
  }

  // Nothing reads the copy buffer after this point.
  std::vector<uint8_t>().swap(disk_buffer_);

  caller_.remote_send("\n\r");
  caller_.send_prompt(config.dl_prompt);
  caller_.remote_send("\n\r");
  progress_.processing_complete();
  return 0;
}

}  // namespace trevask
