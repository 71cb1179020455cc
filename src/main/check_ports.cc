// The port map and the local console, as the environment names them.
#include <cerrno>
#include <cstring>

#include "core/caller_line.h"
#include "main/check_setup.h"
#include "ports/line.h"

namespace trevask {
namespace {

// A serial device is not opened here: opening and closing it could drop
// the line of a caller who is online on it now.
void check_com(int com, const Config& config, const CheckInput& input, std::vector<Finding>& out) {
  const std::string name = "TREVASK_COM" + std::to_string(com);
  const std::string* value = input.environment.get(name);
  // Without the link the port only places the screen and the driver.
  const Finding::Kind kind = config.comm_io ? Finding::Kind::fault : Finding::Kind::note;
  // The BBS names the descriptor in -P, call by call.
  if (value != nullptr && *value == "fd:P") return;
  const std::optional<LineEntry> entry =
      com_line_entry(com, input.command_line.port_spec, input.environment);
  if (!entry) {
    if (value != nullptr && value->empty()) return;  // no line, as asked
    out.push_back({kind, name, 0, "",
                   value != nullptr
                       ? "'" + *value + "' is none of a device path, fd:N, fd:P or stdio"
                       : "is not set, so COM" + std::to_string(com) + " has no line"});
    return;
  }
  if (entry->kind != LineEntry::Kind::device) return;  // handed down call by call
  const PathState state = input.probe.state(entry->device);
  const int error =
      state.error != 0 ? state.error : input.probe.access(entry->device, kMayRead | kMayWrite);
  if (error != 0) {
    out.push_back({kind, value != nullptr ? name : "COM" + std::to_string(com), 0, entry->device,
                   std::string("cannot be opened: ") + std::strerror(error)});
  }
}

}  // namespace

void check_ports(const Config& config, const CheckInput& input, std::vector<Finding>& out) {
  const std::optional<int> caller = resolve_caller_line(input.command_line, input.environment).com;
  for (int com = 1; com <= kComPorts; ++com) {
    const std::string name = "TREVASK_COM" + std::to_string(com);
    if (input.environment.get(name) != nullptr || caller == com) {
      check_com(com, config, input, out);
    }
  }
  const std::string* console = input.environment.get("TREVASK_CONSOLE");
  if (console == nullptr || console->empty() || *console == "none") return;
  if (const int error = input.probe.open_terminal(*console); error != 0) {
    out.push_back({Finding::Kind::fault, "TREVASK_CONSOLE", 0, *console,
                   error == ENOTTY ? std::string("is not a terminal")
                                   : std::string("cannot be opened: ") + std::strerror(error)});
  }
}

}  // namespace trevask
