// The requested paths: read from the list file, completed with a drive and
// sorted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trevask {

// A list line without its line end and trailing characters of code 32 or
// less; it ends at a NUL, as the path it names would.
std::string trim_list_line(std::string_view line);

// Ascending, byte by byte as unsigned codes; a prefix sorts first.
void sort_entries(std::vector<std::string>& entries);

}  // namespace trevask
