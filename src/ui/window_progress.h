// The steps' progress drawn as the local console shows it: the processing
// window and its lines, the online user window that mirrors the caller's
// line, the archiver's and the driver's windows, the clean-up and the
// error window.
#pragma once

#include <vector>

#include "ports/progress.h"
#include "ui/window_kit.h"

namespace trevask {

class WindowProgress final : public Progress {
 public:
  WindowProgress(WindowKit& kit, int screen_base_row) : kit_(kit), base_row_(screen_base_row) {}

  void processing_started() override;
  void file_started(std::string_view name) override;
  void passed_on(PassedOn why) override;
  void source_locked() override;
  void copying(std::string_view from, std::string_view to) override;
  void recognised(Recognised what, std::string_view type) override;
  void archive_job(ArchiveJob job) override;
  void file_done() override;
  void processing_complete() override;
  void caller_told(std::string_view text) override;

  void child_started(ChildWindow window, std::string_view title) override;
  int run_child(const std::function<int(ConsoleSink*)>& run) override;
  void child_ended() override;

  void clean_up_started() override;
  void clean_up_ended() override;

  void error_shown(std::string_view message, std::string_view detail) override;
  void error_pause() override;
  void log_failed(std::string_view failure, std::string_view detail) override;
  void error_closed() override;

  // The kit's handles, 0 (-1 for an error) before the window is open.
  int processing_window() const { return processing_; }
  int online_window() const { return online_; }

 private:
  void print(std::string_view text);

  WindowKit& kit_;
  int base_row_;
  int processing_ = 0;
  int online_ = 0;
  int child_ = 0;
  int clean_up_ = 0;
  // Open error windows, the newest last.
  std::vector<int> errors_;
};

}  // namespace trevask
