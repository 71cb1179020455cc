// A node's session over a temporary tree: drive C is the "c" directory and
// the current directory, E is the "cd" directory (the CD-ROM), D is "d". The
// kit draws onto a display that keeps every screen line it was shown, so that
// messages a window clears again can still be checked.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "downloads/downloads.h"
#include "platform/dos_fs.h"
#include "platform/process.h"
#include "screen/window_kit.h"
#include "session/session.h"
#include "support/fake_clock.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"

namespace trevask::testing {

class ScreenHistory : public Display {
 public:
  void show(const Framebuffer& frame) override {
    for (int row = 0; row < Framebuffer::kRows; ++row) lines_.insert(frame.text(row));
  }
  void bell() override {}
  // Whether any screen line shown so far held `text`.
  bool seen(std::string_view text) const {
    for (const auto& line : lines_) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  void forget() { lines_.clear(); }

 private:
  std::set<std::string> lines_;
};

inline std::array<std::string, 26> test_drive_roots(const TempDir& dir) {
  std::array<std::string, 26> roots{};
  for (auto [letter, sub] : {std::pair{'C', "c"}, {'D', "d"}, {'E', "cd"}}) {
    make_dirs(dir / sub);
    roots[letter - 'A'] = dir / sub;
  }
  return roots;
}

// Another node that holds the lock file `host_path` for as long as the
// result lives: a live node, which keeps its flock on it.
inline LockFile live_lock(const std::string& host_path) {
  LockFile lock;
  EXPECT_EQ(LockFile::take(host_path, kSharedFileMode, lock), LockTake::taken);
  return lock;
}

class NodeSession {
 public:
  // `processes` replaces the host's process runner when given.
  explicit NodeSession(int16_t node = 0, Processes* processes = nullptr)
      : fs_(DriveMap(test_drive_roots(dir_), dir_ / "c")),
        kit_(clock_, &screen_),
        session_(fs_, clock_, processes ? *processes : processes_, kit_) {
    kit_.start();
    Config& config = session_.config;
    config.work_dir = "C:\\TEMP\\";
    config.log_file = "C:\\TREVASK.LOG";
    config.proc_drives = "E";
    config.comm_mode = 1;  // asked for but not open: texts show in the window
    session_.command_line.node_number = node;
    session_.disk_buffer.resize(config.disk_buffer_size);
  }

  Session& session() { return session_; }
  // What the last processing run staged.
  StagedFiles staged;
  Config& config() { return session_.config; }
  FakeClock& clock() { return clock_; }
  WindowKit& kit() { return kit_; }
  DosFs& fs() { return fs_; }
  ScreenHistory& screen() { return screen_; }
  const TempDir& dir() const { return dir_; }

  // Host path of a path on drive C, D or E ("cd/files/a.zip" style).
  std::string host(std::string_view relative) const { return dir_ / relative; }

  // The shared log as written so far.
  std::string log() const { return read_file(dir_ / "c/TREVASK.LOG"); }

  // The lines of a window's interior, blanks at the end of each dropped.
  std::vector<std::string> window_lines(int handle) const {
    Rect in = kit_.interior(handle);
    return rect_lines(kit_, in);
  }
  // The online user window's lines up to the last one that holds anything.
  // An error window's image covers the first line: `first` skips it.
  std::vector<std::string> online_lines(std::size_t first = 0) const {
    std::vector<std::string> lines = window_lines(session_.online_window);
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(first));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }

 private:
  TempDir dir_;
  FakeClock clock_;
  ScreenHistory screen_;
  DosFs fs_;
  WindowKit kit_;
  HostProcesses processes_;
  Session session_;
};

}  // namespace trevask::testing
