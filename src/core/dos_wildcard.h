// DOS file-name patterns as find-first reads them.
#pragma once

#include <string_view>

namespace trevask {

// Whether `name` matches `pattern`: "*" stands for any run of characters,
// "?" for exactly one, letters a to z match in either case. A pattern that
// ends in ".*" also matches a name without any dot, so "*.*" matches every
// name and "README.*" matches README.
bool dos_wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace trevask
