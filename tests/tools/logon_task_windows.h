// Where the Task Scheduler keeps a registered task's file: the system
// folder's tasks, seen through Sysnative from a 32-bit test on 64-bit
// Windows (whose system folder is redirected to the 32-bit one).
#pragma once

#include <windows.h>

#include <filesystem>

namespace tools_test {

inline std::filesystem::path logon_task_file(const char* name) {
  wchar_t windows[MAX_PATH];
  GetSystemWindowsDirectoryW(windows, MAX_PATH);
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  return std::filesystem::path(windows) / (wow64 ? "Sysnative" : "System32") / "tasks" / name;
}

}  // namespace tools_test
