// The files a set-up tool writes, on Windows: the settings folder and files
// it makes have an access list of their own (not inherited) that lets the
// sysop, SYSTEM and Administrators alone in, as tobrax-run requires; a file
// is written whole through a temporary file beside it, moved over it.
#include "host/settings_files.h"

#include <windows.h>

#include <sddl.h>

#include <cerrno>

#include "host/windows_parts.h"

namespace host {

namespace {

constexpr DWORD kMaxBytes = 64 * 1024;

std::wstring wide(const std::string& text) {
  detail::WidePath path;
  return detail::widen(text.c_str(), path) ? std::wstring(path.text) : std::wstring();
}

// Maps the Windows codes that callers can tell apart; the rest, a sharing violation among them,
// become EIO.
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_DIRECTORY: return ENOTDIR;
    default: return EIO;
  }
}

// The access list: full control for SYSTEM, Administrators and the running
// account, inherited by what a folder holds; nothing from above.
class Private {
 public:
  // Writes the list as SDDL text and has Windows turn it into a descriptor. P keeps the parent's
  // entries out, and each A entry grants FA, full access. For a folder the first entry reads
  // (A;OICI;FA;;;SY), where OICI passes it on to files and subfolders; for a file the flags stay
  // empty, as nothing inherits from it.
  explicit Private(bool folder) {
    std::string buffer;
    if (!detail::own_sid(&buffer)) return;
    LPWSTR sid = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
      return;
    }
    const std::wstring flags = folder ? L"OICI" : L"";
    const std::wstring text = L"D:P(A;" + flags + L";FA;;;SY)(A;" + flags + L";FA;;;BA)(A;" +
                              flags + L";FA;;;" + sid + L")";
    // The text holds its own copy of the SID string by now.
    LocalFree(sid);
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1,
                                                             &descriptor_, nullptr)) {
      attributes_.lpSecurityDescriptor = descriptor_;
    }
  }
  ~Private() {
    // The conversion allocates the descriptor, and LocalFree is its matching release. A copied
    // object would free it a second time, hence the deleted copies.
    if (descriptor_ != nullptr) LocalFree(descriptor_);
  }
  Private(const Private&) = delete;
  Private& operator=(const Private&) = delete;
  // The pointer leads into this object and its descriptor, so the object must outlive the call
  // that uses it.
  SECURITY_ATTRIBUTES* attributes() { return descriptor_ != nullptr ? &attributes_ : nullptr; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
};

}  // namespace

int read_plain_file(const std::string& path, std::string* text) {
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself and not its target, which is what lets the
  // attribute check below see it and answer ELOOP.
  const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return errno_of(GetLastError());
  BY_HANDLE_FILE_INFORMATION info;
  int error = 0;
  if (!GetFileInformationByHandle(file, &info)) {
    error = errno_of(GetLastError());
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    error = ELOOP;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
             GetFileType(file) != FILE_TYPE_DISK) {
    error = EINVAL;
  } else if (info.nFileSizeHigh != 0 || info.nFileSizeLow > kMaxBytes) {
    // The size comes in two 32-bit halves. A file of 4 GiB and 10 bytes has a low half of 10, so
    // the high half must be 0 as well before the low one is compared.
    error = EFBIG;
  }
  text->clear();
  char buffer[4096];
  while (error == 0) {
    DWORD n = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) error = errno_of(GetLastError());
    // A read that succeeds with no bytes is the end of the file.
    if (error != 0 || n == 0) break;
    text->append(buffer, n);
    // Checked again on the bytes read, as the file is shared for writing and may have grown since
    // its size was taken.
    if (text->size() > kMaxBytes) error = EFBIG;
  }
  CloseHandle(file);
  return error;
}

int replace_file(const std::string& path, const std::string& text) {
  const std::wstring target = wide(path);
  // The temporary file sits beside the target, so the move stays a rename within one folder:
  // process 1234 writes "node.cfg" as "node.cfg.tobrax-setup-1234".
  const std::wstring temp = target + L".tobrax-setup-" + std::to_wstring(GetCurrentProcessId());
  Private access(false);
  // A share mode of 0 keeps other programs from opening the file while it is being written.
  const HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, access.attributes(),
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return errno_of(GetLastError());
  DWORD written = 0;
  int error = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                      written == text.size() && FlushFileBuffers(file)
                  ? 0
                  : errno_of(GetLastError());
  // The handle must be closed before the move, because its share mode of 0 would block the rename.
  // An earlier error is kept over one from closing.
  if (!CloseHandle(file) && error == 0) error = errno_of(GetLastError());
  if (error == 0 && !MoveFileExW(temp.c_str(), target.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = errno_of(GetLastError());
  }
  // The reason is already in error, so the outcome of this clean-up does not change what the
  // caller gets.
  if (error != 0) DeleteFileW(temp.c_str());
  return error;
}

int make_folders(const std::string& path) {
  // Past the drive ("C:\") or the long path prefix; each folder after it.
  size_t at = path.rfind("\\\\?\\", 0) == 0 ? 4 : 0;
  // For "C:\a\b" the scan starts at 3, just past the drive root, and tries "C:\a" at 4 and
  // "C:\a\b" at 6. With the long path prefix the drive letter is at 4, so the scan starts at 7.
  if (path.size() >= at + 2 && path[at + 1] == ':') at += 3;
  for (; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/' && path[at] != '\\') continue;
    const std::wstring folder = wide(path.substr(0, at));
    // A path that begins with a separator and has no drive gives an empty piece at 0.
    if (folder.empty()) continue;
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ENOTDIR;
      continue;
    }
    Private access(true);
    // Another process may make the folder between the attribute query and this call, so finding it
    // there already is no failure.
    if (!CreateDirectoryW(folder.c_str(), access.attributes()) &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      return errno_of(GetLastError());
    }
  }
  return 0;
}

int remove_file(const std::string& path) {
  if (DeleteFileW(wide(path).c_str())) return 0;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : errno_of(error);
}

int remove_empty_folder(const std::string& path) {
  if (RemoveDirectoryW(wide(path).c_str())) return 0;
  const DWORD error = GetLastError();
  // A folder that still holds something is left in place and counts as success, like one that was
  // not there.
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                 error == ERROR_DIR_NOT_EMPTY
             ? 0
             : errno_of(error);
}

}  // namespace host
