// Download processing: the request list, the drive lock between nodes and the
// work area.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/exit_codes.h"
#include "ports/clock.h"
#include "ports/drive_map.h"
#include "ports/host_dir.h"
#include "ports/rename_safety.h"
#include "steps/archive_preparer.h"
#include "steps/remote.h"

namespace trevask {

// What staging did, for the session's line in the system journal.
struct SessionTally {
  int asked = 0;          // entries of the request
  int staged = 0;         // copied into the work area
  int changed = 0;        // archives the archiver changed without a failure
  long lock_wait_ms = 0;  // waited for other nodes' drive locks
};

// What download processing staged, handed on to the transfer and then to
// the clean-up, so that neither has to find it on the disk again.
struct StagedFiles {
  FileSpec new_file_spec;           // the new download list file, or the one path
  std::string work_sub;             // the node's work subdirectory
  std::vector<std::string> copies;  // the copies made in it, in the list's order
  // The requested file each copy was made from, in the same order, so that
  // what the driver reports about a copy can be told of the file the BBS
  // asked for.
  std::vector<std::string> originals = {};
  // The copies' names, found whatever their case: a long list asks of each
  // new file whether its name is staged already.
  std::unordered_set<std::string, host::FoldedNames::FoldedHash, host::FoldedNames::FoldedEqual>
      names = {};
};

// Cuts a path into its directory part and its file name.
void split_path(std::string_view path, std::string& dir_out, std::string& name_out);
// A file name part less the drive it may begin with ("C:FILE.ZIP" when the
// path held no directory).
std::string name_without_drive(std::string_view name);

// `stopped`: a stop was asked for, and no partial copy is left.
enum class CopyResult { copied, cant_open, no_space, stopped };

// Download processing: the copy buffer, the lock of the lock group being
// copied from, and what was staged.
class Stager {
 public:
  Stager(DosFs& fs, Clock& clock, const Config& config, const CommandLine& command_line,
         const StopFlag& stop, Reporter& reporter, CallerTalk& caller, ArchivePreparer& archive,
         Progress& progress)
      : fs_(fs),
        clock_(clock),
        config_(config),
        command_line_(command_line),
        stop_(stop),
        reporter_(reporter),
        caller_(caller),
        archive_(archive),
        progress_(progress) {}

  // The copy buffer of DISK_BUFFER bytes; false when it cannot be had (a
  // zero-byte request counts as failed, as the allocator of old did).
  bool allocate_disk_buffer();
  std::vector<uint8_t>& disk_buffer() { return disk_buffer_; }

  // Reads, completes, sorts and stages the files the command line asks for
  // (-F); fills `staged`, which holds what was staged also when this
  // fails. 0, 122, 200 or kStopped.
  int16_t process_downloads(StagedFiles& staged);

  // The node's work subdirectory: WORK and the node number after WORK_DIR.
  std::string work_subdirectory() const;
  // The directory on the way to the work subdirectory `work_sub` (a DOS
  // path) in which someone other than this node's user or root could
  // rename it, if there is one (see rename_safety.h).
  std::optional<UnsafeDir> unsafe_work_area(std::string_view work_sub) const;

  // Reads the download list file `list_name`: its entries as DOS paths.
  // 0, or 200 after reporting.
  int16_t read_request_list(std::string_view list_name, std::vector<std::string>& entries);
  // Writes the new download list file `list_name`: the host path of every
  // entry, one a line. 0, or 200 after reporting.
  int16_t write_new_list_file(std::string_view list_name, const std::vector<std::string>& new_list);

  // Copies `source` to `destination` (DOS paths), with the source's date
  // stamp: inside the kernel in pieces sized by the drive's pace, or
  // through the disk buffer where the kernel will not copy. A failed write
  // deletes the partial copy.
  CopyResult copy_to_work(std::string_view source, std::string_view destination);

  // The drive lock of a lock group. take_drive_lock returns 0 with
  // `lock_path` set (empty when the drive is in no group), 122 after a
  // time-out, or kStopped when a stop was asked for while it waited.
  int16_t take_drive_lock(char drive, std::string& lock_path);
  void release_drive_lock(const std::string& lock_path);
  bool holds_drive_lock() const { return drive_lock_.held(); }
  // Lets go of whatever lock is held, on the way out of a stop.
  void drop_drive_lock() { drive_lock_.release(); }

  const SessionTally& tally() const { return tally_; }

 private:
  int16_t stage_downloads(StagedFiles& staged);
  int16_t process_entry(const std::string& entry, const std::string& source, StagedFiles& staged,
                        std::string& sent);
  std::string copy_problem(const std::string& source, const std::string& work_sub,
                           const std::string& destination);

  DosFs& fs_;
  Clock& clock_;
  const Config& config_;
  const CommandLine& command_line_;
  const StopFlag& stop_;
  Reporter& reporter_;
  CallerTalk& caller_;
  ArchivePreparer& archive_;
  Progress& progress_;
  std::vector<uint8_t> disk_buffer_;
  LockFile drive_lock_;                // the lock group's lock while a copy runs
  bool told_locks_unflocked_ = false;  // reported once a run, see take_drive_lock
  SessionTally tally_;
};

// Removes the staged copies, whatever else lies in the work subdirectory,
// the subdirectory itself and the new download list file.
void clean_work_area(DosFs& fs, Progress& progress, const StagedFiles& staged);

}  // namespace trevask
