// Download processing: the request list, the drive lock between nodes and the
// work area.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trevask {

struct Session;

inline constexpr int16_t kLockTimedOut = 122;
inline constexpr int16_t kProcessingFailed = 200;

// Reads, completes, sorts and stages the requested files; fills
// session.new_file_spec. 0, 122 or 200.
int16_t process_downloads(Session& session, std::string_view download_spec);

// Cuts a path into its directory part and its file name.
void split_path(std::string_view path, std::string& dir_out, std::string& name_out);

// Copies `source` to `destination` (DOS paths) through session.disk_buffer,
// with the source's date stamp: 0, -1 (an open failed) or -2 (a write failed;
// the partial copy is deleted).
int copy_to_work(Session& session, std::string_view source, std::string_view destination);

// Removes the node's work subdirectory and the new download list file.
int clean_work_area(Session& session);

// The drive lock of a lock group. take_drive_lock returns 0 with `lock_path`
// set (empty when the drive is in no group), or 122 after a time-out.
int16_t take_drive_lock(Session& session, char drive, std::string& lock_path,
                        int processing_window);
void release_drive_lock(Session& session, const std::string& lock_path);

}  // namespace trevask
