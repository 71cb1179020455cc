// The top of the program: the session's phases in their order, and the one
// exit routine. Nothing below includes this.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace trevask {

struct Session;

// Runs the session's phases in their order. Returns the exit code that
// finish_session ends the program with.
int16_t run_session(Session& session, const std::vector<std::string>& args, std::ostream& out);

// Closes open files, shuts the remote link down and ends the program.
[[noreturn]] void finish_session(Session& session, int16_t exit_code);

}  // namespace trevask
