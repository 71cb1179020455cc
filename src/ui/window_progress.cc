/*
 * Reports the stages of a run as text in windows. The started calls open windows and keep their
 * handles for the calls that follow, and the child and clean-up windows are closed by their ended
 * calls. Error windows go on a stack instead, so that log_failed adds to the newest and
 * error_closed takes that one off. A handle of 0 or -1 names no window, and the kit ignores writes
 * to it.
 */
#include "ui/window_progress.h"

#include <new>
#include <string>

#include "ui/windows.h"

namespace trevask {
namespace {

constexpr uint8_t kErrorAttr = 0x4F;

std::string_view passed_on_text(PassedOn why) {
  switch (why) {
    case PassedOn::not_on_drive:
      return "File not on selected drive - using unmodified original...\n";
    case PassedOn::same_name:
      return "File of the same name already staged - using unmodified original...\n";
    case PassedOn::no_space:
      // The text after the switch serves this case and also any value outside the enumeration.
      break;
  }
  return "Insufficient space on work drive - using unmodified original...\n";
}

std::string_view archive_job_text(ArchiveJob job) {
  switch (job) {
    case ArchiveJob::ad_insertion:
      return "BBS advertisement file insertion...\n";
    case ArchiveJob::ad_skipped:
      return "BBS advertisement file insertion procedure skipped...\n";
    case ArchiveJob::commenting:
      return "Commenting archive...\n";
    case ArchiveJob::comment_skipped:
      break;
  }
  return "Commenting procedure skipped...\n";
}

}  // namespace

void WindowProgress::print(std::string_view text) {
  kit_.print(processing_, text);
}

void WindowProgress::processing_started() {
  processing_ = open_window(kit_, WindowId::processing, base_row_);
  online_ = open_window(kit_, WindowId::online_user, base_row_);
  set_window_title(kit_, online_, WindowId::online_user, " Online User Display ");
}

void WindowProgress::file_started(std::string_view name) {
  set_window_title(kit_, processing_, WindowId::processing,
                   " Processing File:  " + std::string(name) + " ");
}

void WindowProgress::passed_on(PassedOn why) {
  print(passed_on_text(why));
}

void WindowProgress::source_locked() {
  print("Source drive locked...\n");
}

void WindowProgress::copying(std::string_view from, std::string_view to) {
  // 0xC4 is the horizontal line character. The two bytes form no UTF-8 sequence, so they keep that
  // meaning on a UTF-8 console as well.
  print("Copying " + std::string(from) + " \xC4\xC4> " + std::string(to) + "\n");
}

void WindowProgress::recognised(Recognised what, std::string_view type) {
  if (what == Recognised::unknown) {
    print("Unknown archiving format...\n");
  } else if (what == Recognised::gif) {
    print("File format is 'GIF'\n");
  } else {
    print("Archiving format is '" + std::string(type) + "'\n");
  }
}

void WindowProgress::archive_job(ArchiveJob job) {
  print(archive_job_text(job));
}

void WindowProgress::file_done() {
  // The text goes but the window stays open, and its title stands until the next one is set.
  kit_.clear(processing_);
}

void WindowProgress::processing_complete() {
  kit_.clear(processing_);
  set_window_title(kit_, processing_, WindowId::processing, " Processing File:  COMPLETE ");
}

void WindowProgress::caller_told(std::string_view text) {
  if (online_ != 0) kit_.print(online_, text);
}

void WindowProgress::child_started(ChildWindow window, std::string_view title) {
  const WindowId id = window == ChildWindow::archiver ? WindowId::archiver : WindowId::transfer;
  child_ = open_window(kit_, id, base_row_);
  set_window_title(kit_, child_, id, title);
}

int WindowProgress::run_child(const std::function<int(ConsoleSink*)>& run) {
  // The capture takes the active window, not child_, so child_started must come first and no other
  // window may be opened in between.
  return run_captured(kit_, run);
}

void WindowProgress::child_ended() {
  kit_.close(child_);
  // With the handle back at 0, a second call closes nothing.
  child_ = 0;
}

void WindowProgress::clean_up_started() {
  clean_up_ = open_window(kit_, WindowId::clean_up, base_row_);
  kit_.write_centred(clean_up_, "Cleaning up work subdirectory");
}

void WindowProgress::clean_up_ended() {
  kit_.close(clean_up_);
  clean_up_ = 0;
}

// Showing that memory ran out must not end the run itself: what cannot have
// its memory is left out, and the rest goes ahead.
void WindowProgress::error_shown(std::string_view message, std::string_view detail) {
  int window = -1;
  try {
    // Room is made before the window opens, so that recording its handle below needs no memory
    // even when a write has failed.
    errors_.reserve(errors_.size() + 1);
    window = open_window(kit_, WindowId::error, base_row_);
    kit_.write_centred(window, message);
    kit_.write_centred(window, "\nPausing for 5 seconds...");
    if (!detail.empty()) kit_.set_footer(window, detail, kErrorAttr);
  } catch (const std::bad_alloc&) {
  }
  // If the reservation failed there is no spare room, and pushing could throw again outside the
  // try. A window that failed to open after it is recorded as -1, so that error_closed takes off
  // that entry and not an older window.
  if (errors_.capacity() > errors_.size()) errors_.push_back(window);
}

void WindowProgress::error_pause() {
  // The kit ignores the first number; 6 ticks come to 6 * 549 / 10 = 329 milliseconds. Both calls
  // return at once when headless.
  kit_.sound(1200, 6);
  kit_.reader_pause(5000);
}

void WindowProgress::log_failed(std::string_view failure, std::string_view detail) {
  const int window = errors_.empty() ? -1 : errors_.back();
  try {
    // The leading line end puts the failure on a line of its own below the pausing message.
    // Building the string can run out of memory too, so it stands inside the try, and the pause
    // follows either way.
    kit_.write_centred(window, std::string("\n") + std::string(failure));
    kit_.write_centred(window, "\nPausing for 3 seconds...");
    if (!detail.empty()) kit_.set_footer(window, detail, kErrorAttr);
  } catch (const std::bad_alloc&) {
  }
  kit_.reader_pause(3000);
}

void WindowProgress::error_closed() {
  if (errors_.empty()) return;
  const int window = errors_.back();
  errors_.pop_back();
  // Releasing leaves the message on the screen until something is drawn over it, where closing
  // would wipe it at once.
  if (window >= 0) kit_.release(window);
}

}  // namespace trevask
