#include "app/caller_lookup.h"

#include <cstring>

#include "app/bbs_records.h"
#include "app/user_file_set.h"
#include "isam/isam.h"

namespace tobrax {

uint8_t name_key[kNameKeySize] = {};
uint8_t user_record[kUserRecordBufferSize] = {};

namespace {

void upper_case_ascii(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
}

// One 16-byte key half: the part cut to 15 characters, upper-cased, padded
// with blanks to 15 characters, then a NUL.
void put_name_half(std::string part, uint8_t* half) {
  if (part.size() > kNamePartLength) {
    part.resize(kNamePartLength);  // a longer part cannot fit its half
  }
  upper_case_ascii(part);
  pad_with_blanks(part, kNamePartLength);
  std::memcpy(half, part.data(), kNamePartLength);
  half[kNamePartLength] = 0;
}

}  // namespace

std::string& pad_with_blanks(std::string& text, size_t width) {
  if (text.size() < width) {
    text.append(width - text.size(), ' ');
  }
  return text;
}

void build_name_key(const std::string& name) {
  std::memset(name_key, 0, sizeof name_key);
  // The work copy holds at most 79 characters; a longer name is cut there
  // before it is split.
  std::string work = name.substr(0, kWorkNameLength);
  size_t blank = work.find(' ');
  std::string first = work.substr(0, blank);
  std::string last = blank == std::string::npos ? std::string() : work.substr(blank + 1);
  put_name_half(last, name_key);
  put_name_half(first, name_key + kNamePartLength + 1);
}

void look_up_caller(Engine& e) {
  build_name_key(caller_name);
  if (isam_retrieve_exact(e, user_index_no, name_key, user_record) != 0) {
    // A record that the retrieval read and then refused (deleted, or no
    // longer carrying this key) is somebody else's: show the caller as not
    // found.
    std::memset(user_record, 0, sizeof user_record);
  }
}

std::string caller_from() {
  return record_text(user_record, kUserRecordSize, kFromOffset);
}

int32_t caller_calls() {
  const uint8_t* p = user_record + kCallsOffset;
  uint32_t value = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                   static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  return static_cast<int32_t>(value);
}

}  // namespace tobrax
