// Rewriting a small host file that another program left for the BBS, in one
// step and never through a link.
#pragma once

#include <functional>
#include <string>

namespace trevask::host {

enum class Rewrite { rewritten, unchanged, not_rewritten };

// Reads the plain file `path`, passes its text to `edit` and, when the edited
// text differs, puts it in place of the file in one step: written to a new
// file beside it (created afresh, with the old file's permissions) that is
// then renamed over it, so a reader sees the old text or the new, never a
// mix. A link, a missing file or anything but a plain file is left alone
// (not_rewritten), as is the file when any step fails.
Rewrite rewrite_file(const std::string& path,
                     const std::function<std::string(const std::string&)>& edit);

}  // namespace trevask::host
