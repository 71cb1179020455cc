// The one place the process's environment is read; everything else is given
// the snapshot taken here.
#include "host/environment_posix.h"

#include <cstdlib>

namespace trevask {

Environment read_process_environment() {
  std::map<std::string, std::string> values;
  for (const std::string& name : Environment::names_read()) {
    if (const char* value = std::getenv(name.c_str())) values.emplace(name, value);
  }
  return Environment(std::move(values));
}

}  // namespace trevask
