// `trevask --check -C<config> [-T<letter>] [-N<node>]`: the sysop's setup
// checked before the first call, changing nothing on disk.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "main/check_setup.h"

namespace trevask {

// Whether the command line asks for the check: its first argument is
// exactly "--check".
bool asks_for_check(const std::vector<std::string>& args);

// Reads the configuration as a run would, prints one line per finding and
// the summary to `out`: 0 when a run would work, 1 otherwise.
int run_check(const Invocation& invocation, const HostProbe& probe, std::ostream& out);

}  // namespace trevask
