// Console output, today's date and the end of the process, on Windows. The
// console gets the same bytes as on Linux: line feeds are not turned into
// CR LF (the Windows console starts a new line at a line feed, and output
// redirected to a file or a pipe stays byte for byte what Linux writes).
#include "host/process.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace host {

namespace {

// One argument in the OEM code page, or false when it has no such form.
bool oem_text(const wchar_t* wide, std::string& out) {
  const int size = WideCharToMultiByte(CP_OEMCP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return false;
  out.assign(static_cast<size_t>(size), '\0');
  if (WideCharToMultiByte(CP_OEMCP, 0, wide, -1, out.data(), size, nullptr, nullptr) != size) {
    return false;
  }
  out.pop_back();  // the NUL, which c_str() gives back
  return true;
}

bool plain_ascii(const char* text) {
  for (; *text != '\0'; ++text) {
    if (static_cast<unsigned char>(*text) > 127) return false;
  }
  return true;
}

}  // namespace

// An argument of ASCII bytes is the same in every code page and is kept as
// the C runtime gave it; any other is taken from the command line as the
// system splits it, when it splits it into as many arguments. Made once, at
// start-up, and kept for the life of the process.
char** dos_arguments(int argc, char** argv) {
  static std::vector<std::string> texts;
  static std::vector<char*> pointers;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return argv;
  bool usable = count == argc;
  texts.assign(static_cast<size_t>(argc), std::string());
  for (int i = 0; usable && i < argc; ++i) {
    if (plain_ascii(argv[i])) {
      texts[i] = argv[i];
    } else {
      usable = oem_text(wide[i], texts[i]);
    }
  }
  LocalFree(wide);
  if (!usable) return argv;
  pointers.clear();
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers.data();
}

bool console_write(const char* text, size_t length) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return length == 0;
  while (length > 0) {
    const DWORD part = length > (1u << 30) ? (1u << 30) : static_cast<DWORD>(length);
    DWORD written = 0;
    if (!WriteFile(out, text, part, &written, nullptr) || written == 0) {
      return false;
    }
    text += written;
    length -= written;
  }
  return true;
}

void local_date(int* month, int* day, int* year) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  *month = now.wMonth;
  *day = now.wDay;
  *year = now.wYear;
}

// Console output is never buffered here, so nothing can be lost; exit()
// still flushes any standard stream and runs the exit handlers.
[[noreturn]] void exit_process(int status) { std::exit(status & 0xFF); }

namespace detail {

std::string utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 1), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(out.size() - 1);
  return out;
}

// One argument as the C runtime splits a command line back into argv.
void append_quoted(std::wstring& line, const std::wstring& argument) {
  if (!line.empty()) line += L' ';
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

}  // namespace detail

}  // namespace host
