// Reading DOS text files: line reads over a buffer of raw bytes, with CR LF
// read as a line feed and 0x1A read as the end of the file.
#include "host/text_file.h"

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
// read, which ends the file the same way.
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

// The next character of text, or -1 at the end of the text. The byte after
// a CR may lie in the next buffer load; the CR is taken first, so the
// refill loses nothing.
int next_char(TextReader& reader) {
  const int byte = peek_byte(reader);
  if (byte < 0) return -1;
  if (byte == kEndOfText) {
    stop_reading(reader);
    return -1;
  }
  ++reader.next;
  if (byte == kCarriageReturn && peek_byte(reader) == kLineFeed) {
    ++reader.next;
    return kLineFeed;
  }
  return byte;
}

}  // namespace

int text_open_read(const char* dos_path, TextReader& reader) {
  reader = TextReader();
  int error = 0;
  reader.handle = open_existing(dos_path, Access::read_only,
                                Sharing::compatibility, &error);
  if (reader.handle >= 0) return 0;
  reader.at_end = true;
  return error != 0 ? error : kIoError;
}

bool text_read_line(TextReader& reader, char* out, int size) {
  if (out == nullptr || size < 2) return false;  // no room for a character
  int count = 0;
  while (count < size - 1) {
    const int c = next_char(reader);
    if (c < 0) break;
    out[count++] = static_cast<char>(c);
    if (c == kLineFeed) break;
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
