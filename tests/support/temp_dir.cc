/*
 * Makes a uniquely named host directory for a test and clears it away when the object dies, beside
 * the file helpers that fixtures use. The bytes pass unchanged both ways, since the files are
 * opened in binary mode.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace trevask::testing {

TempDir::TempDir() : TempDir(fs::temp_directory_path().string()) {}

TempDir::TempDir(const std::string& parent) {
  // mkdtemp writes the chosen name over the six X's, so it needs this writable copy, and path_ is
  // taken from it only afterwards.
  std::string pattern = (fs::path(parent) / "trevask-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed in " + parent);
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Read-only files and directories must not stop the clean-up.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // The owner's rights go on before increment() steps into a directory, so one made unreadable
    // can still be entered.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

std::string TempDir::operator/(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

void write_file(const std::string& host_path, std::string_view content) {
  fs::path p(host_path);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string read_file(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  std::ostringstream s;
  // A file that can't be opened adds nothing here, and the result is "".
  s << in.rdbuf();
  return s.str();
}

bool file_exists(const std::string& host_path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(host_path, ignored));
}

void make_dirs(const std::string& host_path) {
  fs::create_directories(host_path);
}

}  // namespace trevask::testing
