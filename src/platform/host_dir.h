// The few host directory queries that the path logic needs, kept apart so
// that the drive map itself stays free of system calls.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace trevask::host {

// Names in a host directory ("." and ".." left out), in the host's order;
// nullopt when it cannot be read (missing, not a directory, no permission).
std::optional<std::vector<std::string>> list_dir(const std::string& path);

// Whether a directory entry of that name exists (a dangling link counts).
bool entry_exists(const std::string& path);

// The process's working directory; "/" when it cannot be read.
std::string working_dir();

}  // namespace trevask::host
