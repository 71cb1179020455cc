// The process's own environment, read once.
#pragma once

#include "core/environment.h"

namespace trevask {

// The variables of Environment::names_read() as the process has them now.
Environment read_process_environment();

}  // namespace trevask
