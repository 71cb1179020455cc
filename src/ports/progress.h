// What the steps have the sysop see as they go, as events: which window
// shows it and how is the screen's business, so that no step draws.
#pragma once

#include <functional>
#include <string_view>

namespace trevask {

class ConsoleSink;

// Why a requested file goes to the caller as it is, from its own drive.
enum class PassedOn { not_on_drive, same_name, no_space };

// What the staged copy turned out to be.
enum class Recognised { unknown, gif, archive };

// The archiver's two jobs on a staged archive, each run or skipped.
enum class ArchiveJob { ad_insertion, ad_skipped, commenting, comment_skipped };

// The windows a child program runs in.
enum class ChildWindow { archiver, transfer };

class Progress {
 public:
  virtual ~Progress() = default;

  // Download processing: the window it runs in and the caller's mirror.
  virtual void processing_started() = 0;
  virtual void file_started(std::string_view name) = 0;
  virtual void passed_on(PassedOn why) = 0;
  virtual void source_locked() = 0;
  virtual void copying(std::string_view from, std::string_view to) = 0;
  // `type` names the archive type when one was recognised.
  virtual void recognised(Recognised what, std::string_view type) = 0;
  virtual void archive_job(ArchiveJob job) = 0;
  virtual void file_done() = 0;
  virtual void processing_complete() = 0;
  // What the caller was just sent, shown once processing has begun.
  virtual void caller_told(std::string_view text) = 0;

  // A child program in a window of its own: the window stays up between
  // child_started and child_ended, so that an error can be shown over it.
  virtual void child_started(ChildWindow window, std::string_view title) = 0;
  // Runs the child with the window's console; its exit code.
  virtual int run_child(const std::function<int(ConsoleSink*)>& run) = 0;
  virtual void child_ended() = 0;

  virtual void clean_up_started() = 0;
  virtual void clean_up_ended() = 0;

  // An error: its window with the message and what to mend, then the bell
  // and the pause that gives the sysop time to read it.
  virtual void error_shown(std::string_view message, std::string_view detail) = 0;
  virtual void error_pause() = 0;
  // The error could not be logged either: said in the same window, with a
  // pause of its own.
  virtual void log_failed(std::string_view failure, std::string_view detail) = 0;
  virtual void error_closed() = 0;
};

}  // namespace trevask
