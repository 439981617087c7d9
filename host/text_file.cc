// Reading DOS text files: line reads over a buffer of raw bytes, with CR LF
// read as a line feed and 0x1A read as the end of the file.
#include "host/text_file.h"

#include <cerrno>
#include <cstring>

#include "host/file_io.h"

namespace host {

namespace {

constexpr int kCarriageReturn = '\r';
constexpr int kLineFeed = '\n';
constexpr int kEndOfText = 0x1A;

// Drops whatever is left in the buffer and reads no more.
void stop_reading(TextReader& reader) {
  reader.at_end = true;
  reader.used = 0;
  reader.next = 0;
}

// Refills an exhausted buffer; false at the end of the file or on a failed
// read, which ends the file the same way. A short load does not end it:
// only a read that finds nothing does.
bool refill(TextReader& reader) {
  if (reader.at_end || reader.handle < 0) return false;
  const long got =
      read_file(reader.handle, reader.buffer, sizeof reader.buffer);
  if (got <= 0) {
    stop_reading(reader);
    return false;
  }
  reader.used = static_cast<int>(got);
  reader.next = 0;
  return true;
}

// The next raw byte without taking it, or -1 at the end of the file.
int peek_byte(TextReader& reader) {
  if (reader.next == reader.used && !refill(reader)) return -1;
  return reader.buffer[reader.next];
}

// A reader made ready in place (its buffer is written before it is read): a
// fresh TextReader would be a second buffer on the stack.
int start_reading(TextReader& reader, int handle, int error) {
  reader.handle = handle;
  reader.used = 0;
  reader.next = 0;
  reader.at_end = handle < 0;
  if (handle >= 0) return 0;
  return error != 0 ? error : kIoError;
}

}  // namespace

int text_open_read(const char* dos_path, TextReader& reader) {
  int error = 0;
  const int handle =
      open_existing(dos_path, Access::read_only, Sharing::compatibility, &error);
  return start_reading(reader, handle, error);
}

int text_open_locked(const BulletinLock& lock, TextReader& reader) {
  if (lock.plain_target[0] == '\0') return start_reading(reader, -1, EBADF);
  int error = 0;
  const int handle = open_existing_in(lock.plain_folder, lock.plain_target,
                                      Access::read_only, Sharing::compatibility, &error);
  return start_reading(reader, handle, error);
}

// Takes a run of the buffer at a time: up to the first line feed, 0x1A, the
// end of the buffer or of the room left, whichever comes first. A CR LF
// within the run reads as its line feed; a CR that ends a run is joined to
// a line feed that follows, even in the next buffer load.
bool text_read_line(TextReader& reader, char* out, int size) {
  if (out == nullptr || size < 2) return false;  // no room for a character
  size_t count = 0;
  const size_t room = static_cast<size_t>(size) - 1;
  while (count < room) {
    if (reader.next == reader.used && !refill(reader)) break;
    const uint8_t* run = reader.buffer + reader.next;
    size_t length = static_cast<size_t>(reader.used - reader.next);
    if (length > room - count) length = room - count;
    const void* line_feed = std::memchr(run, kLineFeed, length);
    if (line_feed != nullptr) length = static_cast<size_t>(static_cast<const uint8_t*>(line_feed) - run) + 1;
    const void* end_of_text = std::memchr(run, kEndOfText, length);
    if (end_of_text != nullptr) length = static_cast<size_t>(static_cast<const uint8_t*>(end_of_text) - run);
    std::memcpy(out + count, run, length);
    count += length;
    reader.next += static_cast<int>(length);
    if (end_of_text != nullptr) {
      stop_reading(reader);
      break;
    }
    if (line_feed != nullptr) {
      if (length >= 2 && out[count - 2] == kCarriageReturn) {
        out[count - 2] = kLineFeed;
        --count;
      }
      break;
    }
    if (length > 0 && out[count - 1] == kCarriageReturn && peek_byte(reader) == kLineFeed) {
      out[count - 1] = kLineFeed;
      ++reader.next;
      break;
    }
  }
  if (count == 0) return false;
  out[count] = '\0';
  return true;
}

void text_close(TextReader& reader) {
  if (reader.handle >= 0) (void)close_file(reader.handle);
  reader.handle = -1;
  stop_reading(reader);
}

}  // namespace host
