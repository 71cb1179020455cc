// Everything the caller is told goes through here.
#pragma once

#include <cstdint>
#include <string_view>

namespace trevask {

struct Session;

// Shows `text` in the online user window (when a link was asked for) and
// sends it over an open line. 0, or -1 when the port had no room in time.
int16_t remote_send(Session& session, std::string_view text);

// Sends a configured prompt: its text, or, when it begins with "%", the lines
// of the prompt text file it names.
void send_prompt(Session& session, std::string_view prompt);

}  // namespace trevask
