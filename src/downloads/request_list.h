// The requested paths: read from the list file, completed with a drive and
// sorted; and the host form of an entry for the protocol driver.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trevask {

struct Session;
class DriveMap;
class DosFs;

// A list line without its line end and trailing characters of code 32 or
// less; it ends at a NUL, as the path it names would.
std::string trim_list_line(std::string_view line);

// Gives an entry its drive: a relative entry lies on the current drive, an
// entry that begins with a separator is a host-absolute path and lies on the
// mapped drive that contains it, an entry with a drive is kept.
std::string complete_entry(const DriveMap& drives, std::string_view entry);

// Ascending, byte by byte as unsigned codes; a prefix sorts first.
void sort_entries(std::vector<std::string>& entries);

// Reads the download list file `list_name` (a DOS path) into `entries`,
// trimmed and completed, blank lines skipped. 0, or 200 after reporting.
int16_t read_request_list(Session& session, std::string_view list_name,
                          std::vector<std::string>& entries);

// The path the protocol driver (a host program) is given for an entry.
std::string entry_host_path(const DosFs& fs, const std::string& entry);

// Writes the new download list file `list_name` (a DOS path): the host path
// of every entry, one a line. 0, or 200 after reporting.
int16_t write_new_list_file(Session& session, std::string_view list_name,
                            const std::vector<std::string>& new_list);

}  // namespace trevask
