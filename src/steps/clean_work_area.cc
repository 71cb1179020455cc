#include <string>
#include <vector>

#include "steps/downloads.h"

namespace trevask {

void clean_work_area(DosFs& fs, Progress& progress, const StagedFiles& staged) {
  progress.clean_up_started();

  // Only a directory this run made its own is emptied: whatever stands
  // under that name otherwise (a link to somewhere else) is left alone. The
  // copies by name, hidden ones (a name that begins with ".") too, then
  // whatever an archiver left beside them.
  if (fs.holds_private_dir(staged.work_sub)) {
    for (const std::string& copy : staged.copies) fs.remove_file(copy);
    for (const std::string& name : fs.find_files(join_path(staged.work_sub, "*.*"))) {
      fs.remove_file(join_path(staged.work_sub, name));
    }
    fs.remove_dir(staged.work_sub);
  }
  if (staged.new_file_spec.is_list) fs.remove_file(staged.new_file_spec.path);

  progress.clean_up_ended();
}

}  // namespace trevask
