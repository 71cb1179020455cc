// The requested paths: read from the list file, completed with a drive and
// sorted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trevask {

struct Session;

// A list line without its line end and trailing characters of code 32 or
// less; it ends at a NUL, as the path it names would.
std::string trim_list_line(std::string_view line);

// Ascending, byte by byte as unsigned codes; a prefix sorts first.
void sort_entries(std::vector<std::string>& entries);

// Reads the download list file `list_name` into `entries`, trimmed and
// completed with their drives, blank lines skipped. 0, or 200 after
// reporting.
int16_t read_request_list(Session& session, std::string_view list_name,
                          std::vector<std::string>& entries);

}  // namespace trevask
