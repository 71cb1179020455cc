#include <string>
#include <vector>

#include "downloads/downloads.h"
#include "screen/windows.h"
#include "session/session.h"

namespace trevask {

void clean_work_area(Session& session, const StagedFiles& staged) {
  WindowKit& kit = session.kit;
  int window = open_window(kit, WindowId::clean_up, session.config.screen_base_row);
  kit.write_centred(window, "Cleaning up work subdirectory");

  // Only a directory this run made its own is emptied: whatever stands
  // under that name otherwise (a link to somewhere else) is left alone. The
  // copies by name, hidden ones (a name that begins with ".") too, then
  // whatever an archiver left beside them.
  if (session.fs.holds_private_dir(staged.work_sub)) {
    for (const std::string& copy : staged.copies) session.fs.remove_file(copy);
    for (const std::string& name : session.fs.find_files(join_path(staged.work_sub, "*.*"))) {
      session.fs.remove_file(join_path(staged.work_sub, name));
    }
    session.fs.remove_dir(staged.work_sub);
  }
  if (staged.new_file_spec.is_list) session.fs.remove_file(staged.new_file_spec.path);

  kit.close(window);
}

}  // namespace trevask
