#include "core/archive_type.h"

namespace trevask {

bool type_names_match(std::string_view a, std::string_view b) {
  // strncmp over three characters: a text that ends early must end in both.
  for (std::size_t i = 0; i < 3; ++i) {
    char ca = i < a.size() ? a[i] : '\0';
    char cb = i < b.size() ? b[i] : '\0';
    if (ca != cb) return false;
    if (ca == '\0') return true;
  }
  return true;
}

int find_archiver(const Config& config, std::string_view type) {
  for (std::size_t i = 0; i < config.archivers.size(); ++i) {
    if (type_names_match(config.archivers[i].type, type)) return static_cast<int>(i);
  }
  return kUnknownArchive;
}

}  // namespace trevask
