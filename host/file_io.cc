// Raw file access through the one table of handles of host/, each a native
// file and the position the next transfer starts at; the platform supplies
// the primitives beneath (native_file.h). Host files named by the sysop
// (host_file.h) are read through the same table.
#include "host/file_io.h"

#include <cerrno>
#include <climits>

#include "host/fault_point.h"
#include "host/host_file.h"
#include "host/native_file.h"
#include "host/transfer_parts.h"

namespace host {

namespace {

struct OpenFile {
  detail::Native file = detail::kNoNative;  // kNoNative: the handle is free
  int64_t position = 0;
};

OpenFile open_files[kMaxHandles];

OpenFile* file_of(int handle) {
  if (handle < 0 || handle >= kMaxHandles) return nullptr;
  OpenFile* file = &open_files[handle];
  return file->file == detail::kNoNative ? nullptr : file;
}

int free_handle() {
  for (int handle = 0; handle < kMaxHandles; ++handle) {
    if (open_files[handle].file == detail::kNoNative) return handle;
  }
  return -1;
}

int fail_open(int* error, int code) {
  if (error != nullptr) *error = code;
  return -1;
}

// One primitive: a read into bytes, or a write of const bytes.
long move_once(detail::Native file, uint8_t* bytes, size_t length, int64_t at) {
  return detail::native_read_at(file, bytes, length, at);
}
long move_once(detail::Native file, const uint8_t* bytes, size_t length, int64_t at) {
  return detail::native_write_at(file, bytes, length, at);
}

// Moves length bytes at the file's position, in parts the primitives take;
// a short read ends the call, a short write is asked again for the rest.
// The position advances by what moved. -1 when nothing moved because of an
// error (errno tells which).
template <typename Byte>
long transfer(OpenFile& file, Byte* bytes, size_t length) {
  if (length > static_cast<size_t>(LONG_MAX)) length = LONG_MAX;
  size_t done = 0;
  while (done < length) {
    const size_t left = length - done;
    const size_t part = left > detail::kMostMoved ? detail::kMostMoved : left;
    const long moved = move_once(file.file, bytes + done, part,
                                 file.position + static_cast<int64_t>(done));
    if (moved < 0 && done == 0) return -1;
    if (moved <= 0) break;
    done += static_cast<size_t>(moved);
    if (detail::stops_when_short(bytes) && static_cast<size_t>(moved) < part) break;
  }
  file.position += static_cast<int64_t>(done);
  return static_cast<long>(done);
}

// Takes a native file into the table at a handle known to be free.
int take(int handle, detail::Native file) {
  open_files[handle] = OpenFile{file, 0};
  return handle;
}

// What an open's native call came to: the file taken at the free handle, or
// the failure as DOS reports it.
int finish_open(int handle, int failure, detail::Native file, int* error) {
  if (failure != 0) return fail_open(error, detail::dos_open_error(failure));
  if (error != nullptr) *error = 0;
  return take(handle, file);
}

}  // namespace

namespace detail {

int handle_adopt(Native file) {
  const int handle = free_handle();
  return handle < 0 ? -1 : take(handle, file);
}

Native handle_native(int handle) {
  const OpenFile* file = file_of(handle);
  return file == nullptr ? kNoNative : file->file;
}

void handle_forget(int handle) {
  OpenFile* file = file_of(handle);
  if (file == nullptr) return;
  (void)native_close(file->file);
  *file = OpenFile();
}

}  // namespace detail

// The access asked for is given to the operating system exactly; so is the
// sharing mode where the platform has one.
int open_existing(const char* dos_path, Access access, Sharing sharing,
                  int* error) {
  int injected = 0;
  if (detail::fault_point(Op::open, &injected)) {
    return fail_open(error, injected);
  }
  const int handle = free_handle();
  if (handle < 0) return fail_open(error, kTooManyOpen);
  const detail::OpenWay way{access, sharing, false};
  detail::Native file = detail::kNoNative;
  const int failure = detail::native_open_dos(dos_path, way, &file);
  return finish_open(handle, failure, file, error);
}

int open_existing_in(intptr_t folder, const char* host_path, Access access, Sharing sharing,
                     int* error) {
  int injected = 0;
  if (detail::fault_point(Op::open, &injected)) {
    return fail_open(error, injected);
  }
  const int handle = free_handle();
  if (handle < 0) return fail_open(error, kTooManyOpen);
  detail::Native file = detail::kNoNative;
  const int failure = detail::native_open_in(
      folder, host_path, detail::OpenWay{access, sharing, false}, &file);
  return finish_open(handle, failure, file, error);
}

// The native file is released even when the switch makes the call fail.
int close_file(int handle) {
  int injected = 0;
  const bool fault = detail::fault_point(Op::close, &injected);
  OpenFile* file = file_of(handle);
  if (file == nullptr) return -1;
  const detail::Native native = file->file;
  *file = OpenFile();
  const bool closed = detail::native_close(native);
  if (fault) {
    errno = injected;
    return -1;
  }
  return closed ? 0 : -1;
}

int seek_file(int handle, int64_t position) {
  int injected = 0;
  const bool fault = detail::fault_point(Op::seek, &injected);
  OpenFile* file = file_of(handle);
  if (fault || file == nullptr || position < 0) return -1;
  file->position = position;
  return 0;
}

long read_file(int handle, void* buffer, size_t length) {
  return detail::checked_transfer(Op::read, file_of(handle), static_cast<uint8_t*>(buffer),
                                  length, transfer<uint8_t>);
}

long write_file(int handle, const void* buffer, size_t length) {
  return detail::checked_transfer(Op::write, file_of(handle),
                                  static_cast<const uint8_t*>(buffer), length,
                                  transfer<const uint8_t>);
}

int64_t file_size(int handle) {
  const OpenFile* file = file_of(handle);
  return file == nullptr ? -1 : detail::native_size(file->file);
}

// Host files named by the sysop: walked as every other path, no failure
// switch.
int host_file_open(const char* host_path, HostFileReader& reader) {
  reader.handle = -1;
  const int handle = free_handle();
  if (handle < 0) return kTooManyOpen;
  detail::Native file = detail::kNoNative;
  const int failure = detail::native_open(
      host_path, detail::OpenWay{Access::read_only, Sharing::deny_none, true}, &file);
  if (failure == detail::kNotRegular) return kNotARegularFile;
  // A file another program holds shut is a file we may not read.
  if (failure == kSharingViolation) return kAccessDenied;
  if (failure != 0) return failure;
  reader.handle = take(handle, file);
  return 0;
}

long host_file_read(HostFileReader& reader, void* buffer, size_t length,
                    int* error) {
  OpenFile* file = file_of(reader.handle);
  if (file == nullptr) {
    *error = EBADF;
    return -1;
  }
  errno = 0;
  const long got = transfer(*file, static_cast<uint8_t*>(buffer), length);
  if (got < 0) *error = errno != 0 ? errno : kIoError;
  return got;
}

void host_file_close(HostFileReader& reader) {
  detail::handle_forget(reader.handle);
  reader.handle = -1;
}

}  // namespace host
