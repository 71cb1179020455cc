// A temporary host directory, removed with everything in it when destroyed.
#pragma once

#include <string>
#include <string_view>

namespace trevask::testing {

class TempDir {
 public:
  TempDir();
  // One under `parent` rather than the temporary directory.
  explicit TempDir(const std::string& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string operator/(std::string_view relative) const;

 private:
  std::string path_;
};

// Small file helpers for fixtures (host paths; parents are created).
void write_file(const std::string& host_path, std::string_view content);
std::string read_file(const std::string& host_path);
bool file_exists(const std::string& host_path);
void make_dirs(const std::string& host_path);

}  // namespace trevask::testing
