// The fields of a user record that tobrax-inspect shows and exports, taken
// from the record as stored: the names without their padding blanks, the
// handle, level, total calls and From as the program reads them.
#pragma once

#include <cstdint>
#include <string>

namespace inspect {

struct UserFields {
  std::string first;
  std::string last;
  std::string handle;
  int16_t level = 0;
  int32_t calls = 0;
  std::string from;
  bool deleted = false;  // first byte 0xFF: a record slot that is free
};

// record holds the 414 bytes of one user record.
UserFields user_fields(const uint8_t* record);

// The header line, and one row appended to line, of the CSV that
// tobrax-mkset users --csv reads back (each ended by a line feed); fields are
// quoted as RFC 4180 quotes them, bytes as they are.
std::string users_csv_header();
void append_users_csv_row(std::string& line, const UserFields& user);

// One field as RFC 4180 writes it: enclosed in double quotes, with each
// quote doubled, when it holds a comma, a double quote, CR or LF; else as it
// stands.
void append_csv_field(std::string& line, const std::string& field);

}  // namespace inspect
