#include <string>

#include "downloads/downloads.h"
#include "screen/windows.h"
#include "session/session.h"

namespace trevask {

int clean_work_area(Session& session) {
  WindowKit& kit = session.kit;
  int window = open_window(kit, WindowId::clean_up, session.config.screen_base_row);
  kit.write_centred(window, "Cleaning up work subdirectory");

  const std::string work_sub =
      session.config.work_dir + "WORK" + std::to_string(session.command_line.node_number);
  for (const std::string& name : session.fs.find_files(work_sub + "\\*.*")) {
    session.fs.remove_file(work_sub + "\\" + name);
  }
  session.fs.remove_dir(work_sub);
  const std::string& spec = session.new_file_spec;
  if (!spec.empty() && spec.front() == '@') session.fs.remove_file(spec.substr(1));

  kit.close(window);
  return 0;
}

}  // namespace trevask
