// run_limited on Windows: CreateProcessW with both output pipes read by a
// thread each, and TerminateProcess for a child still running at the limit.
#include <windows.h>

#include <mutex>
#include <stdexcept>
#include <thread>

#include "host/windows_parts.h"
#include "tests/support/child_environment.h"
#include "tests/support/run_limited.h"

namespace test_support {

namespace {

// Test strings are bytes in the ANSI code page, as the C runtime passes
// them to and from every program's argv; the arguments of a run are DOS
// path bytes, in the OEM code page, as a batch file in a console gives them.
std::wstring wide(const std::string& text, UINT code_page = CP_ACP) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string narrow(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

using host::detail::append_quoted;

std::wstring environment_block(const std::vector<std::string>& extra) {
  std::wstring block;
  wchar_t* inherited = GetEnvironmentStringsW();
  for (const wchar_t* e = inherited; *e != L'\0'; e += wcslen(e) + 1) {
    if (*e == L'=') {  // the per-drive current directories
      block.append(e).push_back(L'\0');
      continue;
    }
    if (!environment_replaces(extra, narrow(e))) block.append(e).push_back(L'\0');
  }
  FreeEnvironmentStringsW(inherited);
  for (const std::string& x : extra) {
    if (x.find('=') != std::string::npos) block.append(wide(x)).push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
};

Pipe inheritable_pipe() {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  Pipe pipe;
  if (!CreatePipe(&pipe.read, &pipe.write, &inherit, 0)) {
    throw std::runtime_error("pipe failed");
  }
  SetHandleInformation(pipe.read, HANDLE_FLAG_INHERIT, 0);
  return pipe;
}

void read_to_end(HANDLE from, std::string* into) {
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(from, buffer, sizeof buffer, &n, nullptr) && n > 0) {
    into->append(buffer, n);
  }
}

constexpr int kStartAttempts = 5;
constexpr DWORD kStartPauseMs = 50;

// Children started at the same time by several threads would inherit each
// other's pipe ends; one start at a time.
std::mutex starting;

}  // namespace

LimitedRun run_limited(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& env, const std::string& working_dir,
                       std::chrono::milliseconds limit) {
  std::wstring line;
  append_quoted(line, wide(program));
  for (const std::string& argument : args) append_quoted(line, wide(argument, CP_OEMCP));
  std::wstring block = environment_block(env);
  const std::wstring directory = wide(working_dir);

  Pipe out;
  Pipe err;
  PROCESS_INFORMATION child{};
  {
    const std::lock_guard<std::mutex> one_start(starting);
    out = inheritable_pipe();
    err = inheritable_pipe();
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = nothing;
    start.hStdOutput = out.write;
    start.hStdError = err.write;
    // Wine, loaded by many programs at once, now and then fails a start
    // with an internal error; a start that fails so is tried again.
    BOOL started = FALSE;
    DWORD failure = ERROR_INTERNAL_ERROR;
    for (int attempt = 0; attempt < kStartAttempts && !started &&
                          failure == ERROR_INTERNAL_ERROR;
         ++attempt) {
      if (attempt > 0) Sleep(kStartPauseMs);
      started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                               CREATE_UNICODE_ENVIRONMENT, block.data(),
                               directory.empty() ? nullptr : directory.c_str(), &start, &child);
      failure = started ? 0 : GetLastError();
    }
    CloseHandle(nothing);
    CloseHandle(out.write);
    CloseHandle(err.write);
    if (!started) {
      CloseHandle(out.read);
      CloseHandle(err.read);
      throw std::runtime_error("cannot start " + program + ": Windows error " +
                               std::to_string(failure));
    }
  }
  CloseHandle(child.hThread);

  LimitedRun run;
  std::thread out_reader(read_to_end, out.read, &run.out);
  std::thread err_reader(read_to_end, err.read, &run.err);
  const auto wait_ms = static_cast<DWORD>(limit.count() > 0 ? limit.count() : 0);
  if (WaitForSingleObject(child.hProcess, wait_ms) != WAIT_OBJECT_0) {
    run.timed_out = true;
    TerminateProcess(child.hProcess, 137);
    WaitForSingleObject(child.hProcess, INFINITE);
  }
  out_reader.join();
  err_reader.join();
  CloseHandle(out.read);
  CloseHandle(err.read);
  DWORD status = 0;
  if (!run.timed_out && GetExitCodeProcess(child.hProcess, &status)) {
    run.exit_status = static_cast<int>(status);
  }
  CloseHandle(child.hProcess);
  return run;
}

}  // namespace test_support
