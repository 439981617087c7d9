// What the launcher and the watcher tell their service manager: the exit
// statuses of their own failures (sysexits.h; once a program runs, its own
// status is the run's) and the journald priority that starts each line of
// standard error.
#pragma once

namespace tools {

inline constexpr int kExitUsage = 64;
inline constexpr int kExitNoNode = 66;
inline constexpr int kExitCannotRun = 71;
inline constexpr int kExitNoPermission = 77;
inline constexpr int kExitBadConfig = 78;

inline constexpr const char* kJournalError = "<3>";
inline constexpr const char* kJournalWarning = "<4>";
inline constexpr const char* kJournalNotice = "<5>";
inline constexpr const char* kJournalInfo = "<6>";

}  // namespace tools
