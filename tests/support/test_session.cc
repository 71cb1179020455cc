/*
 * Builds a test node over a temporary directory or a tree in memory. Both constructors work out
 * the drive roots first, give them to the file system as a DriveMap and then start the window kit
 * on the recording screen. From then on memory_ tells the two kinds apart: the file helpers turn a
 * relative path into a DOS path for the tree in memory, or into a host path otherwise. The steps
 * themselves wait for the first run(), which takes the process runner chosen by then.
 */
#include "support/test_session.h"

#include <array>
#include <stdexcept>
#include <utility>

#include "core/dos_text.h"
#include "host/dos_fs_posix.h"
#include "support/memory_dos_fs.h"
#include "support/screen_text.h"

namespace trevask::testing {

namespace {

// The top of a tree in memory: its host paths are only names.
constexpr const char* kMemoryTop = "/node";

}  // namespace

TestSession::TestSession(std::map<char, std::string> extra_drives, Processes* processes)
    : dir_(std::in_place) {
  std::array<std::string, 26> roots = drive_roots(dir_->path(), extra_drives);
  // drive_roots() has just filled roots_ as well as its result, so each root directory exists
  // before the file system is made over it.
  for (const auto& [letter, root] : roots_) make_dirs(root);
  fs_ = std::make_unique<HostDosFs>(DriveMap(roots, roots['C' - 'A']), file_io_);
  start(processes);
}

TestSession::TestSession(InMemory, std::map<char, std::string> extra_drives, Processes* processes) {
  std::array<std::string, 26> roots = drive_roots(kMemoryTop, extra_drives);
  auto memory = std::make_unique<MemoryDosFs>(DriveMap(roots, roots['C' - 'A']));
  // Only a borrowed pointer: fs_ takes ownership on the next line, and the pointer serves the
  // calls that DosFs lacks.
  memory_ = memory.get();
  fs_ = std::move(memory);
  start(processes);
}

TestSession::~TestSession() = default;

std::array<std::string, 26> TestSession::drive_roots(
    const std::string& top, const std::map<char, std::string>& extra_drives) {
  top_ = top;
  std::array<std::string, 26> roots{};
  roots['C' - 'A'] = top + "/c";
  roots_['C'] = roots['C' - 'A'];
  for (const auto& [letter, sub] : extra_drives) {
    // The upper-case letter is both the index and the key, so it must be A to Z: {'e', "cd"} fills
    // roots[4] and roots_['E'] with top + "/cd".
    char up = dos_upper(letter);
    roots[up - 'A'] = top + "/" + sub;
    roots_[up] = roots[up - 'A'];
  }
  return roots;
}

void TestSession::start(Processes* processes) {
  kit_ = std::make_unique<WindowKit>(clock_, &screen_);
  kit_->start();
  if (processes != nullptr) processes_ = processes;
}

std::string TestSession::host(std::string_view relative) const {
  return top_ + "/" + std::string(relative);
}

std::string TestSession::dos_path(std::string_view relative) const {
  const std::string path = host(relative);
  // The drive whose root holds the path; the longest root wins.
  char best = 0;
  std::size_t best_size = 0;
  for (const auto& [letter, root] : roots_) {
    // A root must end where a path component ends. For "cd/files/a.zip" the root of C, top + "/c",
    // is a prefix too, but the next character is 'd', so only E on "cd" matches. A drive's root by
    // itself matches nothing and ends in the exception below.
    if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
        path[root.size()] == '/' && root.size() > best_size) {
      best = letter;
      best_size = root.size();
    }
  }
  if (best == 0) throw std::invalid_argument("no drive holds " + path);
  std::string dos = std::string(1, best) + ":" + path.substr(best_size);
  for (char& c : dos) {
    if (c == '/') c = '\\';
  }
  return dos;
}

void TestSession::put(std::string_view relative, std::string_view bytes) {
  if (memory_ != nullptr) {
    memory_->write_file(dos_path(relative), bytes);
  } else {
    write_file(host(relative), bytes);
  }
}

std::string TestSession::get(std::string_view relative) const {
  if (memory_ != nullptr) return memory_->read_file(dos_path(relative)).value_or(std::string());
  return read_file(host(relative));
}

bool TestSession::has(std::string_view relative) const {
  if (memory_ != nullptr) return memory_->holds(dos_path(relative));
  return file_exists(host(relative));
}

void TestSession::make_dir(std::string_view relative) {
  if (memory_ != nullptr) {
    memory_->make_dirs(dos_path(relative));
  } else {
    make_dirs(host(relative));
  }
}

MemoryDosFs& TestSession::memory() const {
  if (memory_ == nullptr) throw std::logic_error("this node keeps its files on the host");
  return *memory_;
}

SessionRun& TestSession::run() {
  // Later calls return the same steps, so a runner set after this point is not seen by them.
  if (!run_) {
    run_ = std::make_unique<SessionRun>(
        RunHost{*fs_, clock_, *processes_, *kit_, stop_, lines_,
                /*display=*/nullptr, copies_, std::nullopt, environment_},
        config_, command_line_);
    run_->stager.allocate_disk_buffer();
  }
  return *run_;
}

std::string TestSession::drive_root(char letter) const {
  auto it = roots_.find(letter);
  // The keys are upper case and the letter is looked up as given: 'e' finds nothing and gives "".
  return it == roots_.end() ? std::string() : it->second;
}

std::vector<std::string> TestSession::window_lines(int handle) const {
  return rect_lines(*kit_, kit_->interior(handle));
}

std::vector<std::string> TestSession::online_lines(std::size_t first) {
  std::vector<std::string> lines = window_lines(progress().online_window());
  // `first` must not exceed the number of interior rows, since the range would then run past the
  // end.
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(first));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace trevask::testing
