// The caller's line: opening it, everything the caller is told, shutting
// it down.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace trevask {

struct CommandLine;
struct Session;

inline constexpr int16_t kCommPortExit = 125;

// Where a UART is on a PC: base address and IRQ, as `port_spec` gives them.
struct UartSpec {
  unsigned base = 0;
  int16_t irq = 0;
};
UartSpec parse_port_spec(std::string_view port_spec);

// The COM port (1 to 4) at a PC's standard base address; nullopt for any
// other address.
std::optional<int> com_of_base(unsigned base);

// The COM port whose line the command line names, whether or not COMM_IO
// asks for the link: the UART's (by its base address) when `port_spec` and
// `dte_speed` are given, else FOSSIL port N's, COM N+1; nullopt for none.
std::optional<int> caller_com(const CommandLine& command_line);

// Opens the caller's line when COMM_IO asked for it: comm_mode becomes 2
// (UART) or 3 (FOSSIL), or 0 when no port was named. 0, or 125 after the
// failure has been reported.
int16_t open_remote_link(Session& session);

// Lets what is queued go out (bounded waits) and closes the line; only in
// comm_mode 2 and 3.
void shut_remote_link(Session& session);

// Shows `text` in the online user window (when a link was asked for) and
// sends it over an open line. 0, or -1 when the port had no room in time.
int16_t remote_send(Session& session, std::string_view text);

// Sends a configured prompt: its text, or, when it begins with "%", the lines
// of the prompt text file it names.
void send_prompt(Session& session, std::string_view prompt);

}  // namespace trevask
