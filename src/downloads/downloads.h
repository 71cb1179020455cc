// Download processing: the request list, the drive lock between nodes and the
// work area.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/drive_map.h"
#include "platform/host_dir.h"
#include "platform/rename_safety.h"

#include "session/exit_codes.h"

namespace trevask {

struct Session;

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

// Reads, completes, sorts and stages the files the command line asks for
// (-F); fills `staged`. 0, 122 or 200.
int16_t process_downloads(Session& session, StagedFiles& staged);

// The node's work subdirectory: WORK and the node number after WORK_DIR.
std::string work_subdirectory(const Session& session);

// The directory on the way to the work subdirectory `work_sub` (a DOS path)
// in which someone other than this node's user or root could rename it,
// if there is one (see rename_safety.h).
std::optional<UnsafeDir> unsafe_work_area(const Session& session, std::string_view work_sub);

// Writes the new download list file `list_name`: the host path of every
// entry, one a line. 0, or 200 after reporting.
int16_t write_new_list_file(Session& session, std::string_view list_name,
                            const std::vector<std::string>& new_list);

// Cuts a path into its directory part and its file name.
void split_path(std::string_view path, std::string& dir_out, std::string& name_out);
// A file name part less the drive it may begin with ("C:FILE.ZIP" when the
// path held no directory).
std::string name_without_drive(std::string_view name);

// Copies `source` to `destination` (DOS paths), with the source's date
// stamp: inside the kernel in pieces sized by the drive's pace, or through
// session.disk_buffer where the kernel will not copy. A failed write
// deletes the partial copy.
// `stopped`: a stop was asked for, and no partial copy is left.
enum class CopyResult { copied, cant_open, no_space, stopped };
CopyResult copy_to_work(Session& session, std::string_view source, std::string_view destination);

// Removes the staged copies, whatever else lies in the work subdirectory,
// the subdirectory itself and the new download list file.
void clean_work_area(Session& session, const StagedFiles& staged);

// The drive lock of a lock group. take_drive_lock returns 0 with `lock_path`
// set (empty when the drive is in no group), 122 after a time-out, or
// kStopped when a stop was asked for while it waited.
int16_t take_drive_lock(Session& session, char drive, std::string& lock_path,
                        int processing_window);
void release_drive_lock(Session& session, const std::string& lock_path);

}  // namespace trevask
