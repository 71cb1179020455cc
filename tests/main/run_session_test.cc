#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "core/exit_codes.h"
#include "host/stop_signals.h"
#include "main/run_session.h"
#include "support/test_session.h"

namespace trevask {
namespace {

using testing::TestSession;

// A run that fails before anything is staged ends with its code, reported;
// once a stop was asked for, the failure met on the way out is not reported
// and the run ends as stopped, with 128 + the signal.
TEST(RunSession, AFailureMetOnTheWayOutOfAStopEndsTheRunAsStopped) {
  struct Case {
    const char* label;
    bool no_buffer, no_spec, no_protocol;
    int16_t code;
  };
  const Case cases[] = {
      {"no disk buffer", true, false, false, kNoDiskBuffer},
      {"no -F", false, true, false, kNoDownloadFile},
      {"no -T", false, false, true, kNoProtocol},
  };
  for (const Case& c : cases) {
    for (const bool stop : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (stop ? ", stopped" : ""));
      TestSession t;
      t.config().log_file = "C:\\TREVASK.LOG";
      t.config().disk_buffer_size = c.no_buffer ? 0 : 4096;
      if (!c.no_spec) t.command_line().download_spec = "C:\\A.ZIP";
      t.command_line().protocol_letter = c.no_protocol ? '\0' : 'Z';
      if (stop) request_stop(SIGTERM);
      const int16_t result = run_session(t.run());
      request_stop(0);
      EXPECT_EQ(result, stop ? 128 + SIGTERM : c.code);
      EXPECT_EQ(t.log().empty(), stop) << t.log();
    }
  }
}

}  // namespace
}  // namespace trevask
