// What the positioned transfers of file_io_posix.cc and file_io_windows.cc
// share: when a short transfer ends the call, and the failure switch in
// front of every read and write. Only host/ includes this.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "host/fault_point.h"

namespace host::detail {

// A short read of a file means its end: no second read is asked for.
constexpr bool stops_when_short(uint8_t*) { return true; }
// A short write is asked again for the rest, which then reports the reason.
constexpr bool stops_when_short(const uint8_t*) { return false; }

// The common part of read_file and write_file: the fault point, then
// transfer(*file, bytes, length) (cut short when the armed fault asks for
// a short one). file is null for a handle that is not open.
template <typename File, typename Byte, typename Transfer>
long checked_transfer(Op op, File* file, Byte* bytes, size_t length, Transfer transfer) {
  int injected = 0;
  const bool fault = fault_point(op, &injected);
  if (file == nullptr) {
    errno = EBADF;
    return -1;
  }
  if (fault && injected != 0) {
    errno = injected;
    return -1;
  }
  if (fault) length = fault_short_length(length);
  return transfer(*file, bytes, length);
}

}  // namespace host::detail
