#include "support/test_session.h"

#include <array>

#include "core/dos_text.h"
#include "host/dos_fs_posix.h"
#include "support/screen_text.h"

namespace trevask::testing {

TestSession::TestSession(std::map<char, std::string> extra_drives, Processes* processes) {
  std::array<std::string, 26> roots{};
  make_dirs(dir_ / "c");
  roots['C' - 'A'] = dir_ / "c";
  roots_['C'] = roots['C' - 'A'];
  for (const auto& [letter, sub] : extra_drives) {
    char up = dos_upper(letter);
    make_dirs(dir_ / sub);
    roots[up - 'A'] = dir_ / sub;
    roots_[up] = roots[up - 'A'];
  }
  fs_ = std::make_unique<HostDosFs>(DriveMap(roots, dir_ / "c"), file_io_);
  kit_ = std::make_unique<WindowKit>(clock_, &screen_);
  kit_->start();
  if (processes != nullptr) processes_ = processes;
}

SessionRun& TestSession::run() {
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
  return it == roots_.end() ? std::string() : it->second;
}

std::vector<std::string> TestSession::window_lines(int handle) const {
  return rect_lines(*kit_, kit_->interior(handle));
}

std::vector<std::string> TestSession::online_lines(std::size_t first) {
  std::vector<std::string> lines = window_lines(progress().online_window());
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(first));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace trevask::testing
