// Every code the program ends with, in one table. The configuration reader's
// own results (102, 108, 109) are defined where it returns them and named
// here too, so that this table is the whole list.
#pragma once

#include <cstdint>

#include "core/config.h"

namespace trevask {

inline constexpr int16_t kUsageExit = 99;
inline constexpr int16_t kCantCloseFiles = 100;
inline constexpr int16_t kBadParameterExit = 101;
inline constexpr int16_t kConfigCantOpenExit = kConfigCantOpen;  // 102
inline constexpr int16_t kNoDownloadFile = 103;
inline constexpr int16_t kNoProtocol = 104;
inline constexpr int16_t kConfigBadArchiverExit = kConfigBadArchiver;  // 108
inline constexpr int16_t kConfigBadProtocolExit = kConfigBadProtocol;  // 109
inline constexpr int16_t kNoDiskBuffer = 110;
inline constexpr int16_t kBadNodeExit = 117;
inline constexpr int16_t kLockTimedOut = 122;
inline constexpr int16_t kBadFossilPortExit = 125;
inline constexpr int16_t kRemoteLinkFailed = 125;
inline constexpr int16_t kProcessingFailed = 200;
inline constexpr int16_t kUndefinedProtocol = 200;
// What a step hands up when INT, TERM or HUP asked the run to stop: no exit
// code (those are 0 to 255); the top cleans up and ends with 128 + the
// signal.
inline constexpr int16_t kStopped = 256;
// A driver that could not be started: its start's -1, as the system sees it.
inline constexpr int16_t kDriverNotStarted = -1;

}  // namespace trevask
