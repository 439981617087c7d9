#include "app/bulletin.h"

#include <cstring>

#include "host/text_file.h"

namespace tobrax {

namespace {

constexpr const char* kRule =
    "========================================================================\n";
constexpr const char* kColumnHeads =
    " Name                             From                      Total Calls\n";
constexpr size_t kNameColumnWidth = 32;
constexpr size_t kDateGap = 47;  // blanks between the title and the date

constexpr const char* kBlue = "\x1b[0;1;34m";
constexpr const char* kGreen = "\x1b[0;1;32m";
constexpr const char* kWhite = "\x1b[0;1;37m";
constexpr const char* kCyan = "\x1b[0;1;36m";
constexpr const char* kNormal = "\x1b[0;37m";

std::string title_line(const std::string& date) {
  return "\n Last 10 Callers" + std::string(kDateGap, ' ') + date + "\n";
}

// A text from a BBS file as an entry shows it: each control byte (0x01 to
// 0x1F and 0x7F) becomes "?", so that no caller's name or From text can move
// the cursor, clear a screen, ring or start a line of its own on the
// terminals that show the list. The code page's letters and box characters
// (0x80 to 0xFF) stay.
std::string shown(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return out;
}

// The name as shown, padded with blanks to its column; a longer name stands
// whole.
std::string padded_name(const std::string& name) {
  std::string padded = shown(name);
  if (padded.size() < kNameColumnWidth) {
    padded.append(kNameColumnWidth - padded.size(), ' ');
  }
  return padded;
}

// Name padded to its column, from as stored, calls.
std::string entry_text(const BulletinEntry& entry) {
  return padded_name(entry.name) + " " + shown(entry.from) + " " +
         std::to_string(entry.calls) + "\n";
}

// Characters in a slot, up to its NUL.
size_t slot_length(const char* slot) {
  const void* nul = std::memchr(slot, 0, kLineSize);
  return nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - slot)
                        : kLineSize;
}

// The kept lines byte for byte as they were read; empty slots add nothing.
std::string kept_text(const KeptLines& kept) {
  std::string text;
  for (const char* slot : kept.slots) {
    text.append(slot, slot_length(slot));
  }
  return text;
}

}  // namespace

namespace {

// The lines below the heading, from a reader that was opened; none from a
// reader that could not be.
void take_kept_lines(host::TextReader& reader, KeptLines& kept) {
  std::memset(&kept, 0, sizeof kept);
  if (reader.handle < 0) {
    return;
  }
  char scratch[kLineSize] = {};
  for (int i = 0; i < kHeadingLineCount; ++i) {
    (void)host::text_read_line(reader, scratch, kLineSize);
  }
  for (char* slot : kept.slots) {
    (void)host::text_read_line(reader, slot, kLineSize);
  }
  host::text_close(reader);
}

}  // namespace

void read_old_bulletin(const char* path, KeptLines& kept) {
  host::TextReader reader;
  (void)host::text_open_read(path, reader);
  take_kept_lines(reader, kept);
}

void read_locked_bulletin(const host::BulletinLock& lock, KeptLines& kept) {
  host::TextReader reader;
  (void)host::text_open_locked(lock, reader);
  take_kept_lines(reader, kept);
}

bool same_caller(const KeptLines& kept, const std::string& name) {
  // The whole name field as an entry of this caller begins: " %-32s ". An
  // empty name compares as the single blank that every entry begins with.
  std::string top = " ";
  if (!name.empty()) {
    top += padded_name(name);
    top += ' ';
  }
  return slot_length(kept.slots[0]) >= top.size() &&
         std::memcmp(kept.slots[0], top.data(), top.size()) == 0;
}

namespace {

// n (-99 to 99) as "%02d" shows it: two digits at least, a sign before.
void put_two_digits(std::string& text, int n) {
  const int magnitude = n < 0 ? -n : n;
  if (n < 0) {
    text += '-';
  } else if (magnitude < 10) {
    text += '0';
  }
  if (magnitude >= 10) text += static_cast<char>('0' + magnitude / 10);
  text += static_cast<char>('0' + magnitude % 10);
}

}  // namespace

// "%02d/%02d/%02d" of the three numbers modulo 100, without printf: a full
// run formats nothing else.
std::string date_text(int month, int day, int year) {
  std::string text;
  put_two_digits(text, month % 100);
  text += '/';
  put_two_digits(text, day % 100);
  text += '/';
  put_two_digits(text, year % 100);
  return text;
}

std::string plain_bulletin(const KeptLines& kept, const BulletinEntry& entry,
                           const std::string& date) {
  return title_line(date) + kRule + kColumnHeads + kRule + " " +
         entry_text(entry) + kept_text(kept);
}

std::string ansi_bulletin(const KeptLines& kept, const BulletinEntry& entry,
                          const std::string& date) {
  return kBlue + title_line(date) + kGreen + kRule + kWhite + kColumnHeads +
         kGreen + kRule + " " + kCyan + entry_text(entry) + kept_text(kept) +
         kNormal;
}

int write_bulletin_pair(const std::string& plain_path, const std::string& plain,
                        const std::string& twin_path, const std::string& ansi,
                        const host::BulletinLock* lock) {
  host::TextWriter plain_file;
  host::TextWriter twin_file;
  int error = lock != nullptr ? host::text_create_locked(*lock, plain_file)
                              : host::text_create_beside(plain_path.c_str(), plain_file);
  if (error != 0) {
    return error;
  }
  error = host::text_create_beside(twin_path.c_str(), twin_file);
  if (error != 0) {
    host::text_discard(plain_file);
    return error;
  }
  host::text_write(plain_file, plain.data(), plain.size());
  host::text_write(twin_file, ansi.data(), ansi.size());
  return host::text_commit_pair(plain_file, twin_file);
}

}  // namespace tobrax
