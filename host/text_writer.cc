// Writing DOS text files: a new file is created beside the file it will
// replace (a link followed to the file it names) under a fresh name, and
// every line feed written to it becomes CR LF. What creates and removes the
// files is the platform's (text_writer_posix.cc, text_writer_windows.cc).
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "host/fault_point.h"
#include "host/file_io.h"
#include "host/link_target.h"
#include "host/native_file.h"
#include "host/text_file.h"
#include "host/text_writer_parts.h"

namespace host {

namespace {

constexpr char kOwnMark[] = ".tobrax-";

uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15u;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
  return x ^ (x >> 31);
}

// Six letters or digits, different on every call and in every process.
void random_suffix(char (&suffix)[7]) {
  static uint64_t counter = 0;
  uint64_t bits = mix(++counter ^ detail::unique_bits());
  static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int i = 0; i < 6; ++i) {
    suffix[i] = kDigits[bits % 36];
    bits /= 36;
  }
  suffix[6] = '\0';
}

bool append(char* out, size_t cap, size_t* length, const char* text, size_t n) {
  if (*length + n + 1 > cap) return false;
  std::memcpy(out + *length, text, n);
  *length += n;
  out[*length] = '\0';
  return true;
}

int fail_create(TextWriter& writer, int error) {
  detail::text_fail(writer, error);
  return writer.error;
}

void put(TextWriter& writer, char c) {
  if (writer.used == static_cast<int>(sizeof writer.buffer)) {
    detail::text_flush(writer);
  }
  if (!writer.failed) writer.buffer[writer.used++] = c;
}

}  // namespace

namespace detail {

void text_fail(TextWriter& writer, int error) {
  if (!writer.failed) writer.error = error != 0 ? error : kIoError;
  writer.failed = true;
}

void text_flush(TextWriter& writer) {
  const long wanted = writer.used;
  writer.used = 0;
  if (writer.failed || wanted == 0) return;
  const long written =
      write_file(writer.handle, writer.buffer, static_cast<size_t>(wanted));
  if (written < 0) text_fail(writer, errno);
  if (written >= 0 && written < wanted) text_fail(writer, kNoSpace);
}

int name_beside(const char* target, const char* ending, char* out,
                size_t cap) {
  const char* slash = std::strrchr(target, kHostSeparator);
  const size_t directory_length = slash == nullptr ? 0 : slash - target + 1;
  const char* name = target + directory_length;
  size_t length = 0;
  out[0] = '\0';
  const bool fits =
      append(out, cap, &length, target, directory_length) &&
      append(out, cap, &length, ".", 1) &&
      append(out, cap, &length, name, std::strlen(name)) &&
      append(out, cap, &length, kOwnMark, sizeof kOwnMark - 1) &&
      append(out, cap, &length, ending, std::strlen(ending));
  if (fits) return 0;
  out[0] = '\0';
  return kNameTooLong;
}

int sibling_name(const char* target, char* out, size_t cap) {
  char suffix[7];
  random_suffix(suffix);
  return name_beside(target, suffix, out, cap);
}

}  // namespace detail

void text_write(TextWriter& writer, const char* text, size_t length) {
  if (writer.handle < 0) detail::text_fail(writer, EBADF);
  for (size_t i = 0; i < length && !writer.failed; ++i) {
    if (text[i] == '\n') put(writer, '\r');
    put(writer, text[i]);
  }
}

void text_write_bytes(TextWriter& writer, const char* bytes, size_t length) {
  if (writer.handle < 0) detail::text_fail(writer, EBADF);
  for (size_t i = 0; i < length && !writer.failed; ++i) put(writer, bytes[i]);
}

namespace {

// Creates the new file beside writer.target, whose old file writer.old
// describes. A folder, FIFO or device under a bulletin's name is never
// replaced, nor a bulletin the run could not have rewritten in place.
int create_for_target(TextWriter& writer) {
  if (!writer.old.file_or_nothing || detail::write_refused(writer)) {
    return fail_create(writer, kAccessDenied);
  }
  int error = 0;
  writer.handle = detail::create_new_file(writer, &error);
  return writer.handle < 0 ? fail_create(writer, error) : 0;
}

// A writer made ready in place (its paths and buffer are written before they
// are read): a fresh TextWriter would be a second 9 KB on the stack.
void start_writing(TextWriter& writer) {
  writer.handle = -1;
  detail::native_release_folder(writer.folder);
  writer.folder = -1;
  writer.failed = false;
  writer.error = 0;
  writer.target[0] = '\0';
  writer.temp[0] = '\0';
  writer.old = FileFacts();
  writer.used = 0;
}

}  // namespace

int text_create_beside(const char* dos_target, TextWriter& writer) {
  start_writing(writer);
  int error = 0;
  if (detail::fault_point(Op::open, &error)) return fail_create(writer, error);
  detail::Native folder = detail::kNoNative;
  error = detail::find_target(dos_target, writer.target, sizeof writer.target, &writer.old,
                              &folder);
  if (error != 0) return fail_create(writer, error);
  writer.folder = folder;
  return create_for_target(writer);
}

int text_create_locked(const BulletinLock& lock, TextWriter& writer) {
  start_writing(writer);
  int error = 0;
  if (detail::fault_point(Op::open, &error)) return fail_create(writer, error);
  if (lock.plain_target[0] == '\0') return fail_create(writer, EBADF);
  std::memcpy(writer.target, lock.plain_target, sizeof writer.target);
  writer.old = lock.plain_facts;
  writer.folder = detail::native_same_folder(lock.plain_folder);
  return create_for_target(writer);
}

void text_discard(TextWriter& writer) {
  if (writer.handle >= 0) (void)close_file(writer.handle);
  writer.handle = -1;
  if (writer.temp[0] != '\0') detail::remove_file(writer.folder, writer.temp);
  writer.temp[0] = '\0';
  writer.used = 0;
  detail::native_release_folder(writer.folder);
  writer.folder = -1;
  detail::text_fail(writer, EBADF);  // nothing left to commit
}

}  // namespace host
