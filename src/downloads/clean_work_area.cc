#include <string>
#include <vector>

#include "downloads/downloads.h"
#include "downloads/request_list.h"
#include "screen/windows.h"
#include "session/session.h"

namespace trevask {
namespace {

// Staged copies whose names begin with "." are hidden to the search below,
// but they are the node's own copies and must not be left behind: their
// names are taken from what was handed to the transfer.
std::vector<std::string> staged_dot_names(Session& session, const std::string& work_sub) {
  std::vector<std::string> names;
  const std::string& spec = session.new_file_spec;
  const std::string dos_prefix = work_sub + "\\";
  if (spec.empty() || spec.front() != '@') {
    if (spec.rfind(dos_prefix + ".", 0) == 0) names.push_back(spec.substr(dos_prefix.size()));
    return names;
  }
  const std::string host_prefix = entry_host_path(session.fs, work_sub) + "/";
  DosFile list = session.fs.open(spec.substr(1), Access::read, Share::deny_write);
  std::string line;
  std::string piece;
  while (list.read_text(piece, 4096)) {
    line += piece;
    if (piece.back() != '\n') continue;
    line.pop_back();
    if (line.rfind(host_prefix + ".", 0) == 0 &&
        line.find('/', host_prefix.size()) == std::string::npos) {
      names.push_back(line.substr(host_prefix.size()));
    }
    line.clear();
  }
  return names;
}

}  // namespace

int clean_work_area(Session& session) {
  WindowKit& kit = session.kit;
  int window = open_window(kit, WindowId::clean_up, session.config.screen_base_row);
  kit.write_centred(window, "Cleaning up work subdirectory");

  const std::string work_sub =
      session.config.work_dir + "WORK" + std::to_string(session.command_line.node_number);
  std::vector<std::string> names = session.fs.find_files(work_sub + "\\*.*");
  for (std::string& name : staged_dot_names(session, work_sub)) names.push_back(std::move(name));
  for (const std::string& name : names) session.fs.remove_file(work_sub + "\\" + name);
  session.fs.remove_dir(work_sub);
  const std::string& spec = session.new_file_spec;
  if (!spec.empty() && spec.front() == '@') session.fs.remove_file(spec.substr(1));

  kit.close(window);
  return 0;
}

}  // namespace trevask
