// The user record's fields, at the offsets the user file set's definitions
// and the program's bulletin give them.
#include "tools/inspect/user_fields.h"

#include "app/bbs_records.h"
#include "app/caller_lookup.h"
#include "app/user_file_set.h"
#include "isam/coding.h"

namespace inspect {

namespace {

constexpr uint8_t kDeletedMark = 0xFF;

// A segment's field: its bytes up to the first NUL.
std::string field_text(const uint8_t* record, const KeySegment& segment) {
  return tobrax::record_text(record, static_cast<size_t>(segment.offset + segment.length),
                             static_cast<size_t>(segment.offset));
}

// A name field without the blanks that pad it to 15 characters.
std::string name_text(const uint8_t* record, const KeySegment& segment) {
  std::string name = field_text(record, segment);
  return tobrax::trim_trailing_blanks(name);
}

}  // namespace

UserFields user_fields(const uint8_t* record) {
  // user_index is last name then first name; handle_index the handle;
  // level_index starts with the level.
  const KeySegment& last = tobrax::user_index_segments[0];
  const KeySegment& first = tobrax::user_index_segments[1];
  UserFields u;
  u.first = name_text(record, first);
  u.last = name_text(record, last);
  u.handle = field_text(record, tobrax::handle_index_segments[0]);
  u.level = get_i16le(record + tobrax::level_index_segments[0].offset);
  u.calls = get_i32le(record + tobrax::kCallsOffset);
  u.from = tobrax::record_text(record, tobrax::kUserRecordSize, tobrax::kFromOffset);
  u.deleted = record[0] == kDeletedMark;
  return u;
}

void append_csv_field(std::string& line, const std::string& field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) {
    line += field;
    return;
  }
  line += '"';
  for (char c : field) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

std::string users_csv_header() { return "first,last,handle,level,calls,from,deleted\n"; }

void append_users_csv_row(std::string& line, const UserFields& u) {
  append_csv_field(line, u.first);
  line += ',';
  append_csv_field(line, u.last);
  line += ',';
  append_csv_field(line, u.handle);
  line += ',';
  line += std::to_string(u.level);
  line += ',';
  line += std::to_string(u.calls);
  line += ',';
  append_csv_field(line, u.from);
  line += u.deleted ? ",1\n" : ",0\n";
}

}  // namespace inspect
