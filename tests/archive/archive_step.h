// A session set up for the archive step: the processing and online user
// windows open, a link asked for (so the dots show), drive C in a temp dir
// for the real archivers, or in memory where a stand-in runs in their place.
#pragma once

#include <string>
#include <vector>

#include "steps/archive_preparer.h"
#include "support/test_session.h"
#include "ui/windows.h"

namespace trevask::testing {

class ArchiveStep {
 public:
  ArchiveStep() { open_windows(); }
  ArchiveStep(InMemory, Processes& processes) : ts(in_memory, {}, &processes) { open_windows(); }

  Config& config() { return ts.config(); }

  // Host path of a DOS path on drive C given without its "C:\".
  std::string host(const std::string& relative) const {
    std::string path = ts.drive_root('C') + "/";
    for (char c : relative) path += (c == '\\' ? '/' : c);
    return path;
  }

  // Stages `content` as C:\WORK0\<name> and returns the DOS path.
  std::string stage(const std::string& name, const std::string& content) {
    ts.put("c/WORK0/" + name, content);
    return "C:\\WORK0\\" + name;
  }

  void run(const std::string& staged_path) {
    std::string name = staged_path.substr(staged_path.rfind('\\') + 1);
    ts.archive().prepare_archive(staged_path, name, ts.stager().disk_buffer());
  }

  // A window's interior, trailing blanks and empty last lines dropped.
  std::string window_text(int handle) {
    std::vector<std::string> lines = ts.window_lines(handle);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }
  std::string processing_text() { return window_text(processing); }
  std::string online_text() { return window_text(ts.progress().online_window()); }

  // Ready for the next file, as the per-file loop leaves the windows.
  void next_file() {
    ts.kit().clear(processing);
    ts.kit().clear(ts.progress().online_window());
  }

  TestSession ts;
  int processing = 0;

 private:
  void open_windows() {
    ts.caller().use_line(kLinkAsked, nullptr);
    ts.progress().processing_started();
    processing = ts.progress().processing_window();
  }
};

}  // namespace trevask::testing
