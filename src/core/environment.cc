/*
 * Looks variables up in a table filled at construction, and lists the names a snapshot must take.
 */
#include "core/environment.h"

namespace trevask {

const std::string* Environment::get(const std::string& name) const {
  const auto it = values_.find(name);
  return it == values_.end() ? nullptr : &it->second;
}

std::vector<std::string> Environment::names_read() {
  std::vector<std::string> names = {"DSZPORT",         "DSZLOG",  "TREVASK_CONSOLE",
                                    "TREVASK_JOURNAL", "COMSPEC", "PATH"};
  // This range has to keep step with kComPorts, the highest COM number com_line_entry looks up.
  for (int com = 1; com <= 8; ++com) names.push_back("TREVASK_COM" + std::to_string(com));
  for (char drive = 'A'; drive <= 'Z'; ++drive)
    names.push_back(std::string("TREVASK_DRIVE_") + drive);
  return names;
}

}  // namespace trevask
