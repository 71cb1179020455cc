// The configuration file read through the file services.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

#include "core/config.h"
#include "ports/clock.h"
#include "ports/dos_fs.h"

namespace trevask {

// Reads the configuration file (a DOS path) into `config`: 0, 102, 108 or
// 109. Unknown keys are warned about on `out`, with a 3-second pause each
// when someone is at the console to read it (`reader_watches`).
int16_t read_config(std::string_view path, Config& config, DosFs& fs, Clock& clock,
                    std::ostream& out, bool reader_watches = true);

}  // namespace trevask
