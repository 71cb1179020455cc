// Paths as the program is given them: a DOS path, or a host path where it
// begins with "/".
#pragma once

#include <string>
#include <string_view>

namespace trevask {

// Whether `path` is a host path: it begins with "/".
bool is_host_path(std::string_view path);

// A path as the program keeps what it was given: a DOS path upper-cased, as
// DOS gave it; a host path as written, since it is found case-insensitively
// anyway and a name still to be made (a log, a work directory) keeps the
// sysop's case. "@" in front of a list's name is kept.
std::string path_as_given(std::string_view path);

// `name` placed in the directory `dir`, with the separator of `dir`'s kind.
std::string join_path(std::string_view dir, std::string_view name);

}  // namespace trevask
