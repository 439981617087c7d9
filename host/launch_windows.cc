// The launcher's view of the system, on Windows. A settings file is judged
// by its access list and its folder's, as the POSIX side judges modes: write
// may be granted to the running account, SYSTEM and Administrators only.
#include "host/launch.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "host/windows_parts.h"

namespace host {

namespace {

// Closes a handle when it goes.
struct Handle {
  // Two values mean no handle, because CreateFileW fails with INVALID_HANDLE_VALUE and calls such
  // as CreateEventW with null; ok() and the destructor test for both.
  HANDLE h = INVALID_HANDLE_VALUE;
  Handle() = default;
  explicit Handle(HANDLE handle) : h(handle) {}
  // A copy would close the same handle a second time.
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE && h != nullptr) CloseHandle(h);
  }
  bool ok() const { return h != INVALID_HANDLE_VALUE && h != nullptr; }
};

// The first call measures, the second converts. The -1 makes the count include the terminator,
// which resize then drops: "abc" gives 4, then a string of 3. Text that cannot be converted gives
// an empty string.
std::wstring wide(const std::string& text, UINT code_page = CP_UTF8) {
  const int n = MultiByteToWideChar(code_page, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 1), L'\0');
  if (n > 0) MultiByteToWideChar(code_page, 0, text.c_str(), -1, out.data(), n);
  out.resize(out.size() - 1);
  return out;
}

// The errno value nearest a Windows error, for error_text.
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    // probe_new_file_beside tries another name on EEXIST alone, so both codes for a taken name
    // must end here.
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_BAD_EXE_FORMAT:
      return ENOEXEC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    default:
      return EIO;
  }
}

// The dot must come after the last separator: "C:\v1.2\tool" has no extension, "C:\v1.2\tool.exe"
// has one.
bool has_extension(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t separator = path.find_last_of("/\\");
  return dot != std::string::npos && (separator == std::string::npos || dot > separator);
}

// A program named without an extension is its .exe, as a shell finds it.
std::string program_file(const std::string& path) {
  return has_extension(path) ? path : path + ".exe";
}

// Anything that exists and is not a folder counts; a path whose attributes cannot be read does
// not.
bool is_regular(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Tries DOMAIN\account first, then the SID in its S-1-... form, as for a deleted account, then a
// fixed phrase, so a message has something to name in each case.
std::string sid_name(PSID sid) {
  wchar_t name[256], domain[256];
  DWORD name_size = 256, domain_size = 256;
  SID_NAME_USE use;
  if (LookupAccountSidW(nullptr, sid, name, &name_size, domain, &domain_size, &use)) {
    const std::string account = detail::utf8(name);
    return domain[0] != L'\0' ? detail::utf8(domain) + "\\" + account : account;
  }
  LPWSTR text = nullptr;
  if (ConvertSidToStringSidW(sid, &text)) {
    std::string out = detail::utf8(text);
    LocalFree(text);
    return out;
  }
  return "an unknown account";
}

// Every right that changes the file or its folder, or who may.
constexpr ACCESS_MASK kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                     FILE_WRITE_ATTRIBUTES | FILE_DELETE_CHILD | DELETE |
                                     WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// The account itself, SYSTEM and Administrators may write; no one else.
bool trusted(PSID sid, PSID me) {
  // Compared by SID and not by name, since the names of SYSTEM and Administrators change with the
  // system's language.
  return EqualSid(sid, me) || IsWellKnownSid(sid, WinLocalSystemSid) ||
         IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

// Owned by a trusted account, and writable by no one else.
std::string access_problem(HANDLE file, const std::string& what) {
  // Holds both the TOKEN_USER and the SID it points to, so it must live as long as me is used.
  std::string me_buffer;
  if (!detail::own_sid(&me_buffer)) return what + ": the running account is not known";
  PSID me = reinterpret_cast<TOKEN_USER*>(me_buffer.data())->User.Sid;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // owner and dacl point into descriptor, which is therefore freed only after the message has been
  // built from them.
  const DWORD error = GetSecurityInfo(file, SE_FILE_OBJECT,
                                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                      &owner, nullptr, &dacl, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) {
    return what + ": its access list cannot be read: " + error_text(errno_of(error));
  }
  std::string problem;
  // The owner comes first because an owner can rewrite the access list, whatever the list grants
  // at the moment.
  if (owner != nullptr && !trusted(owner, me)) {
    problem = what + " is owned by " + sid_name(owner) +
              ", neither the account that runs it nor SYSTEM nor Administrators (take it: takeown /f)";
  } else if (dacl == nullptr) {
    // A missing list grants everyone everything. A list with no entries is the opposite: it grants
    // nothing, and passes the loop below.
    problem = what + " has no access list: everyone may change it (icacls /inheritance:r)";
  } else {
    for (DWORD i = 0; i < dacl->AceCount && problem.empty(); ++i) {
      void* entry = nullptr;
      if (!GetAce(dacl, i, &entry)) continue;
      const auto* header = static_cast<ACE_HEADER*>(entry);
      // An inherit-only entry applies to what is made inside the folder, not to the folder itself.
      // A deny entry is passed over too, so it does not offset an entry that allows writing.
      if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) {
        continue;
      }
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
      // The SID is stored in place at the end of the entry, and SidStart is its first word.
      PSID sid = &allowed->SidStart;
      // Read and execute for Users, 0x1200A9, shares no bit with kWriteRights and passes; Modify,
      // 0x1301BF, does and is reported.
      if ((allowed->Mask & kWriteRights) != 0 && !trusted(sid, me)) {
        problem = what + " is writable by " + sid_name(sid) +
                  " (only the account that runs it, SYSTEM and Administrators may write "
                  "it: icacls /inheritance:r, and grant the others read alone)";
      }
    }
  }
  LocalFree(descriptor);
  return problem;
}

// "C:\BBS\a.cfg" gives "C:\BBS", and a bare name gives ".". For "C:\a.cfg" the separator at 2 is
// kept, since "C:" alone would mean the current folder of that drive.
std::string folder_of(const std::string& path) {
  const size_t separator = path.find_last_of("/\\");
  if (separator == std::string::npos) return ".";
  if (separator == 0 || (separator == 2 && path[1] == ':')) return path.substr(0, separator + 1);
  return path.substr(0, separator);
}

}  // namespace

namespace detail {

// Fills buffer with the TOKEN_USER of the running process. The SID pointer in it leads back into
// the same buffer, so the caller must neither change nor move the bytes while using it.
bool own_sid(std::string* buffer) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  Handle closing(token);
  DWORD size = 0;
  // This call is meant to fail: without a buffer it only reports the size needed.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size == 0) return false;
  buffer->assign(size, '\0');
  return GetTokenInformation(token, TokenUser, buffer->data(), size, &size) != 0;
}

}  // namespace detail

int own_folder(char* out, size_t cap) {
  wchar_t path[kHostPathSize];
  const DWORD n = GetModuleFileNameW(nullptr, path, kHostPathSize);
  // A path that does not fit is cut, and the size of the buffer comes back as the count.
  if (n == 0 || n >= kHostPathSize) return ENAMETOOLONG;
  const std::string folder = folder_of(detail::utf8(path));
  // Measured after the conversion, since a wide character may take several bytes in UTF-8; the 1
  // is for the terminator.
  if (folder.size() + 1 > cap) return ENAMETOOLONG;
  std::memcpy(out, folder.c_str(), folder.size() + 1);
  return 0;
}

// Windows has no root: an administrator's run is the sysop's own.
Account running_account() {
  Account account;
  wchar_t name[256];
  DWORD size = 256;
  // If the name cannot be had, account.name stays as Account starts it; likewise home without
  // USERPROFILE.
  if (GetUserNameW(name, &size)) account.name = detail::utf8(name);
  if (const char* profile = std::getenv("USERPROFILE"); profile != nullptr) {
    account.home = profile;
  }
  return account;
}

// Empty when APPDATA is unset or empty, the same answer the POSIX side gives when it finds no
// folder.
std::string user_settings_folder(const std::string& name) {
  const char* appdata = std::getenv("APPDATA");
  return appdata != nullptr && appdata[0] != '\0' ? std::string(appdata) + "\\" + name : "";
}

std::string system_settings_folder(const std::string&) { return ""; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "/C/BBS/NODE1" is C:\BBS\NODE1, "/C" the drive's root.
std::string native_host_path(const std::string& rooted) {
  std::string path = rooted;
  // One letter must stand alone between slashes to be a drive: "/CD/X" is no drive and becomes
  // "\CD\X".
  if (path.size() >= 2 && path[0] == '/' && is_letter(path[1]) &&
      (path.size() == 2 || path[2] == '/')) {
    // The bare drive gets its slash here because "C:" without one would mean the current folder on
    // C.
    path = std::string(1, path[1]) + ":" + (path.size() == 2 ? "/" : path.substr(2));
  }
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// The way back from native_host_path: "\\?\C:\BBS\" loses its prefix and ends as "/C/BBS", and
// "C:\" as "/C". A path without a drive letter only has its slashes turned.
std::string rooted_host_path(const std::string& native) {
  std::string path = native.rfind("\\\\?\\", 0) == 0 ? native.substr(4) : native;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.size() >= 2 && is_letter(path[0]) && path[1] == ':') {
    path = "/" + std::string(1, path[0]) + path.substr(2);
    if (path.size() > 2 && path.back() == '/') path.pop_back();
  }
  return path;
}

// A backslash would split the file name into folders, so '%' stands in for it: "SRV\ONE" is stored
// as "SRV%ONE".
std::string instance_file_name(const std::string& instance) {
  std::string name = instance;
  for (char& c : name) {
    if (c == '\\') c = '%';
  }
  return name;
}

std::string instance_of_file_name(const std::string& file_name) {
  std::string name = file_name;
  for (char& c : name) {
    if (c == '%') {
      c = '\\';
    } else if (c == '\\') {
      // instance_file_name leaves no backslash in a name, so this one did not come from it; the
      // empty result says there is no instance.
      return "";
    }
  }
  return name;
}

bool host_path_reads_as_dos_path() { return false; }

size_t last_separator(const std::string& path) { return path.find_last_of("/\\"); }

// Only the running account's home is looked up here; for another name the answer is empty.
std::string account_home(const std::string& name) {
  const Account me = running_account();
  return name == me.name ? me.home : "";
}

// Through the C runtime, which also sets the system's copy that children
// inherit.
int set_environment(const char* name, const char* value, bool keep) {
  // The test is made here because _putenv_s has no way to keep an old value. Given an empty value,
  // it removes the variable.
  if (keep && std::getenv(name) != nullptr) return 0;
  return _putenv_s(name, value) == 0 ? 0 : EINVAL;
}

// The folder is held open while the file is judged and read, and may not be
// renamed or removed meanwhile; the file is opened itself, never through a
// link or junction.
std::string read_private_file(const std::string& path, size_t max_bytes, std::string* text) {
  const std::string folder = folder_of(path);
  // Leaving out FILE_SHARE_DELETE is what prevents a rename or removal while dir is open. A folder
  // can be opened only with FILE_FLAG_BACKUP_SEMANTICS, and READ_CONTROL is needed to read its
  // access list.
  Handle dir(CreateFileW(wide(folder).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!dir.ok()) return folder + ": " + error_text(errno_of(GetLastError()));
  // The folder is judged before the file is opened, as whoever may write it could exchange the
  // file.
  if (std::string problem = access_problem(dir.h, "the folder " + folder); !problem.empty()) {
    return problem;
  }
  // With FILE_FLAG_OPEN_REPARSE_POINT a link is opened as itself, so the attribute test below sees
  // the link and not its target.
  Handle file(CreateFileW(wide(path).c_str(), GENERIC_READ | READ_CONTROL,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.ok()) return path + ": " + error_text(errno_of(GetLastError()));
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file.h, &info)) {
    return path + ": " + error_text(errno_of(GetLastError()));
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return path + ": a symbolic link (the file itself must be named)";
  }
  // The file type also rules out devices and pipes, which can be opened by name like a file.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      GetFileType(file.h) != FILE_TYPE_DISK) {
    return path + ": not a regular file";
  }
  // The size comes in two halves: high 1 and low 0 mean 4294967296 bytes.
  const uint64_t size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > max_bytes) return path + ": larger than " + std::to_string(max_bytes / 1024) + " KiB";
  if (std::string problem = access_problem(file.h, path); !problem.empty()) return problem;
  // Reached only when each check has passed, so a file refused further up leaves text untouched.
  text->clear();
  char buffer[4096];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file.h, buffer, sizeof buffer, &n, nullptr)) {
      return path + ": " + error_text(errno_of(GetLastError()));
    }
    if (n == 0) break;
    text->append(buffer, n);
    // Others may still write while the file is open, so the limit is tested again after each
    // piece.
    if (text->size() > max_bytes) return path + ": larger than it was a moment ago";
  }
  return "";
}

int run_child(const std::string& path, const std::vector<std::string>& argv, bool search_path,
              size_t max_output, ChildRun* run) {
  // A child inherits every inheritable handle open at its start: the
  // starts are one at a time, so that no child holds another's pipe open.
  static std::mutex starting;
  // Held until this process has closed its inheritable handles below; a return before that frees
  // it through the destructor.
  std::unique_lock<std::mutex> one_start(starting);
  // Only the write end and the null input are opened with this, so the child inherits those two
  // and not the read end.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  // The output is read until the child ends, not until every holder of the
  // pipe closes it: a service the child starts may keep it open.
  static std::atomic<unsigned> pipes{0};
  // The process id keeps two launchers apart and the counter keeps two runs within one apart.
  const std::wstring pipe_name = L"\\\\.\\pipe\\tobrax-" +
                                 std::to_wstring(GetCurrentProcessId()) + L"-" +
                                 std::to_wstring(pipes++);
  // A named pipe is used because an anonymous one does not support the overlapped reads the loop
  // below depends on. FILE_FLAG_FIRST_PIPE_INSTANCE makes the call fail if the name already
  // exists.
  const HANDLE read_end = CreateNamedPipeW(
      pipe_name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  if (read_end == INVALID_HANDLE_VALUE) return errno_of(GetLastError());
  Handle reading(read_end);
  const HANDLE write_end = CreateFileW(pipe_name.c_str(), GENERIC_WRITE, 0, &inherit,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (write_end == INVALID_HANDLE_VALUE) return errno_of(GetLastError());
  Handle writing(write_end);
  // A child that reads its input gets the end of it at once instead of taking the launcher's.
  Handle null_input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inherit, OPEN_EXISTING, 0, nullptr));
  std::wstring line;
  for (size_t i = 0; i < argv.size(); ++i) {
    // A Windows program gets one command line, so the arguments are joined here. The first is
    // converted from UTF-8, the rest from the OEM code page.
    detail::append_quoted(line, i == 0 ? wide(argv[i]) : wide(argv[i], CP_OEMCP));
  }
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = null_input.ok() ? null_input.h : nullptr;
  start.hStdOutput = write_end;
  start.hStdError = write_end;
  PROCESS_INFORMATION process{};
  // A name searched on PATH is left to the system's search (.exe added);
  // a path names the program itself.
  const bool searched = search_path && path.find_first_of("/\\") == std::string::npos;
  const std::wstring program = wide(program_file(path));
  // With no program given, the system takes the name from the first word of the line, so a
  // searched start runs argv[0] and not path. line.data() is passed because the call may write
  // into its buffer.
  if (!CreateProcessW(searched ? nullptr : program.c_str(), line.data(), nullptr, nullptr, TRUE,
                      0, nullptr, nullptr, &start, &process)) {
    return errno_of(GetLastError());
  }
  Handle child(process.hProcess);
  CloseHandle(process.hThread);
  // This copy must go before the reading starts, or the pipe would never report that every writer
  // has closed it. It must go before the unlock too, or the next child would inherit it. The
  // handle is then marked empty so the destructor does not close it again.
  CloseHandle(writing.h);
  writing.h = INVALID_HANDLE_VALUE;
  CloseHandle(null_input.h);
  null_input.h = INVALID_HANDLE_VALUE;
  one_start.unlock();
  run->output.clear();
  char buffer[4096];
  // Manual reset, so the event stays set until ResetEvent clears it for the next read.
  Handle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  bool ended = false;
  for (;;) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = done.h;
    ResetEvent(done.h);
    DWORD n = 0;
    // A read that finds data finishes at once with n set and skips the waiting; otherwise it stays
    // pending and done tells when it is over.
    if (!ReadFile(read_end, buffer, sizeof buffer, &n, &overlapped)) {
      if (GetLastError() != ERROR_IO_PENDING) break;  // closed by every holder
      // Once the child has ended, what it wrote is there already.
      const HANDLE waits[] = {done.h, child.h};
      // done stands first because the lowest index wins when both are set, so data goes before the
      // child's end. After the end the child's handle stays set for good, so done alone is polled,
      // without waiting.
      const DWORD waited = ended ? WaitForSingleObject(done.h, 0)
                                 : WaitForMultipleObjects(2, waits, FALSE, INFINITE);
      if (waited != WAIT_OBJECT_0) {
        // The cancelled read may still write to buffer and overlapped, which live on this stack,
        // so the call below waits until it is really over. It may have finished with data just
        // before; then n is not 0 and the data is kept.
        CancelIo(read_end);
        GetOverlappedResult(read_end, &overlapped, &n, TRUE);
        // The first empty read after the child's end only sets ended, and another round picks up
        // what was written in between. A pending read that stays empty after that ends the loop.
        if (n == 0) {
          if (ended) break;
          ended = true;
          continue;
        }
      } else if (!GetOverlappedResult(read_end, &overlapped, &n, FALSE)) {
        break;
      }
    }
    // A writer may send a message of no bytes, so this is not taken for the end.
    if (n == 0) continue;
    // As on POSIX, output past the limit is read and dropped so that the child can go on writing.
    const size_t room = max_output > run->output.size() ? max_output - run->output.size() : 0;
    run->output.append(buffer, room < n ? room : n);
  }
  // The child may close its output long before it ends, so the loop can finish first; the exit
  // code is final only after this wait.
  WaitForSingleObject(child.h, INFINITE);
  DWORD status = 0;
  if (!GetExitCodeProcess(child.h, &status)) return errno_of(GetLastError());
  // A crash shows up here as a negative number: 0xC0000005 becomes -1073741819. There are no
  // signals to report, hence the 0 below.
  run->status = static_cast<int>(status);
  run->signal = 0;
  return 0;
}

// Windows files have no execute bit, so it is enough that the file exists: "tool" is looked for as
// "tool.exe".
bool is_executable(const std::string& path) { return is_regular(program_file(path)); }

FileIdentity file_identity(const std::string& path) {
  FileIdentity id;
  // Asks for the attributes alone and shares everything, so it does not get in the way of a
  // program that is using the file. A link is followed to its target.
  Handle file(CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!file.ok() || !GetFileInformationByHandle(file.h, &info)) return id;
  id.exists = true;
  id.device = info.dwVolumeSerialNumber;
  // The file index plays the part of the inode; it identifies a file only together with the
  // volume's serial number.
  id.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  auto ticks = [](const FILETIME& t) {
    return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) |
                                t.dwLowDateTime) * 100;
  };
  id.modified_ns = ticks(info.ftLastWriteTime);
  FILE_BASIC_INFO basic;
  // The first query does not give the change time, so it is asked for separately; if that fails,
  // changed_ns keeps its starting value.
  if (GetFileInformationByHandleEx(file.h, FileBasicInfo, &basic, sizeof basic)) {
    id.changed_ns = basic.ChangeTime.QuadPart * 100;
  }
  return id;
}

// Made new (never an existing file) and gone when its handle closes.
int probe_new_file_beside(const std::string& host_path) {
  const size_t separator = host_path.find_last_of("/\\");
  const std::string folder = separator == std::string::npos ? "." : folder_of(host_path);
  const std::string name = host_path.substr(separator == std::string::npos ? 0 : separator + 1);
  // A root such as "C:\" already ends in a separator and gets no second one; a bare name is probed
  // in ".".
  const std::string stem = folder + (folder.back() == '\\' || folder.back() == '/' ? "" : "\\") +
                           "." + name + ".tobrax-check-";
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // Only EEXIST keeps the loop going, so any other error is returned after its first appearance.
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    std::string temp = stem;
    // The attempt number changes the name even when the clock has not moved between two tries.
    uint64_t bits = (static_cast<uint64_t>(GetCurrentProcessId()) << 32) ^
                    static_cast<uint64_t>(GetTickCount64() * 2654435761u + attempt);
    for (int i = 0; i < 6; ++i, bits /= 36) temp += kLetters[bits % 36];
    HANDLE file = CreateFileW(wide(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      error = errno_of(GetLastError());
      continue;
    }
    CloseHandle(file);
    error = 0;
  }
  return error;
}

// Windows names no holder of a byte-range lock.
std::string lock_holder(const std::string&) { return ""; }

std::string error_text(int error) { return std::strerror(error); }

}  // namespace host
