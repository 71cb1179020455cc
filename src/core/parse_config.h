// The configuration file's contents made into the settings, with nothing of
// where they were read from nor of how the warnings reach the sysop.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/config.h"

namespace trevask {

struct ParsedConfig {
  // As far as the file was read. Its sources hold the unknown keys to warn
  // about, with their lines, in file order, and the line a block was
  // refused at.
  Config config;
  // 0, or 108/109 for a malformed or unfinished ARCHIVER or PROTOCOL block;
  // nothing after that block is read, and the commands are not split.
  int16_t code = kConfigOk;
};

// Reads `bytes`, the file as it is stored, as DOS text, line by line (see
// config_detail::LineReader).
ParsedConfig parse_config(std::string_view bytes);

}  // namespace trevask
