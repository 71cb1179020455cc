#include "steps/read_config.h"

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "core/config.h"
#include "core/parse_config.h"
#include "ports/clock.h"
#include "ports/dos_fs.h"

namespace trevask {
namespace {

constexpr int kUnknownKeyPauseMs = 3000;
constexpr std::size_t kReadChunk = 4096;

// The file's bytes from where it stands to its end; nothing when a read fails.
std::optional<std::string> read_all(DosFile& file) {
  std::string bytes;
  char chunk[kReadChunk];
  while (true) {
    const long n = file.read(chunk, sizeof chunk);
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
}

}  // namespace

int16_t read_config(std::string_view path, Config& config, DosFs& fs, Clock& clock,
                    std::ostream& out, bool reader_watches) {
  DosFile file = fs.open(path, Access::read, Share::deny_write);
  if (!file.is_open()) return kConfigCantOpen;
  // Read whole before anything is kept, so that a file that cannot be read
  // (a read fault) leaves `config` as it was, like one that cannot be opened.
  const std::optional<std::string> bytes = read_all(file);
  if (!bytes) return kConfigCantOpen;
  file.close();

  ParsedConfig parsed = parse_config(*bytes);
  for (const SettingSource& unknown : parsed.config.sources.unknown_keys) {
    out << "WARNING: Unknown configuration parameter '" << unknown.written << "'\n\n" << std::flush;
    // Time to read the warning, for a person at the console only.
    if (reader_watches) clock.delay(kUnknownKeyPauseMs);
  }
  config = std::move(parsed.config);
  return parsed.code;
}

}  // namespace trevask
