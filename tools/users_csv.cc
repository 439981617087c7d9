// Users from CSV: a header line names the columns, one user per line after
// it. A field may be double-quoted (then it may hold commas and line ends,
// and "" stands for one quote); unquoted fields are taken exactly as they
// stand, blanks included, except that numbers may carry blanks around them.
// Blank lines are skipped; lines may end in CR LF.
#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <sstream>

#include "tools/userset_builder.h"

namespace tools {

namespace {

// Indexes kColumnNames, so both must keep the same order. kDeleted has to stay last before
// kColumns, because read_header requires every column in front of it.
enum Column { kFirst, kLast, kHandle, kLevel, kCalls, kFrom, kDeleted, kColumns };
constexpr std::array<const char*, kColumns> kColumnNames = {
    "first", "last", "handle", "level", "calls", "from", "deleted"};

std::string at_line(size_t line, const std::string& what) {
  return "line " + std::to_string(line) + ": " + what;
}

// Splits one line into fields; returns an error text.
std::string split_fields(std::string_view line, std::vector<std::string>& fields) {
  // Starting with one empty field means that n commas outside quotes give n + 1 fields, so a
  // trailing comma yields an empty last field.
  fields.assign(1, std::string());
  bool quoted = false;
  bool field_start = true;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c != '"') {
        fields.back().push_back(c);
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        fields.back().push_back('"');
        ++i;
      } else {
        quoted = false;
        if (i + 1 < line.size() && line[i + 1] != ',')
          return "text after a closing quote";
      }
    } else if (c == ',') {
      fields.emplace_back();
      field_start = true;
      continue;
    } else if (c == '"' && field_start) {
      quoted = true;
    } else {
      fields.back().push_back(c);
    }
    field_start = false;
  }
  return quoted ? "unterminated quote" : "";
}

// Where the record that starts text ends: at its first line feed outside
// double quotes (a quoted field may hold line ends), or npos.
size_t record_end(std::string_view text) {
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    // A doubled quote flips the state twice and so leaves it unchanged, which is why no look-ahead
    // is needed.
    if (text[i] == '"') quoted = !quoted;
    if (text[i] == '\n' && !quoted) return i;
  }
  return std::string_view::npos;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Succeeds only if the whole trimmed text is one number that fits Int: "12x", an empty field and,
// for the 16-bit level, 40000 are all refused. from_chars takes a leading minus but no plus.
template <typename Int>
bool parse_int(std::string_view text, Int& value) {
  text = trimmed(text);
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && p == end && !text.empty();
}

// Fills where with the field index of each column, or -1 for one not given. Unknown and repeated
// names are refused, so the columns found always equal the number of header fields.
std::string read_header(const std::vector<std::string>& names,
                        std::array<int, kColumns>& where) {
  where.fill(-1);
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string_view name = trimmed(names[i]);
    size_t c = 0;
    while (c < kColumns && name != kColumnNames[c]) ++c;
    if (c == kColumns) return "unknown column \"" + std::string(name) + "\"";
    if (where[c] >= 0) return "column \"" + std::string(name) + "\" given twice";
    where[c] = static_cast<int>(i);
  }
  // Only deleted may be absent.
  for (size_t c = 0; c < kDeleted; ++c)
    if (where[c] < 0) return std::string("missing column \"") + kColumnNames[c] + "\"";
  return {};
}

// Indexes f without a range check: the caller must first have matched the field count to the
// header. The length limits repeat those of encode_user_record, so that an error can name the CSV
// line.
std::string read_user(const std::vector<std::string>& f,
                      const std::array<int, kColumns>& where, User& u) {
  u.first = f[where[kFirst]];
  u.last = f[where[kLast]];
  u.handle = f[where[kHandle]];
  u.from = f[where[kFrom]];
  if (u.first.size() > kNameMaxChars || u.last.size() > kNameMaxChars)
    return "a name is longer than 15 characters";
  if (u.handle.size() > kHandleLength) return "the handle is longer than 15 characters";
  if (u.from.size() > kFromMaxChars) return "the from text is longer than 103 characters";
  if (!parse_int(f[where[kLevel]], u.level))
    return "level \"" + f[where[kLevel]] + "\" is not a 16-bit integer";
  if (!parse_int(f[where[kCalls]], u.calls))
    return "calls \"" + f[where[kCalls]] + "\" is not a 32-bit integer";
  u.deleted = false;
  if (where[kDeleted] >= 0) {
    const std::string_view d = trimmed(f[where[kDeleted]]);
    if (d != "" && d != "0" && d != "1") return "deleted must be 0 or 1";
    u.deleted = d == "1";
  }
  return {};
}

}  // namespace

std::string parse_users_csv(std::string_view text, std::vector<User>& users) {
  users.clear();
  std::array<int, kColumns> where{};
  bool have_header = false;
  std::vector<std::string> fields;
  size_t line_number = 0;
  while (!text.empty()) {
    const size_t end = record_end(text);
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++line_number;
    const size_t record_lines = static_cast<size_t>(std::count(line.begin(), line.end(), '\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (trimmed(line).empty()) continue;
    if (std::string e = split_fields(line, fields); !e.empty())
      return at_line(line_number, e);
    if (!have_header) {
      if (std::string e = read_header(fields, where); !e.empty())
        return at_line(line_number, e);
      have_header = true;
      line_number += record_lines;
      continue;
    }
    size_t expected = 0;
    for (int w : where) expected += w >= 0 ? 1 : 0;
    if (fields.size() != expected) {
      // Appended, not put in front of a temporary string: that insert is
      // what GCC 12 at -O3 takes for an overlapping copy on 32-bit ARM
      // (-Wrestrict).
      std::string message = "expected ";
      message += std::to_string(expected);
      message += " fields, found ";
      message += std::to_string(fields.size());
      return at_line(line_number, message);
    }
    User u;
    if (std::string e = read_user(fields, where, u); !e.empty())
      return at_line(line_number, e);
    users.push_back(std::move(u));
    line_number += record_lines;
  }
  return have_header ? "" : "no header line";
}

std::string read_users_csv(const std::string& path, std::vector<User>& users) {
  // Binary mode hands the parser the line ends as they are stored.
  std::ifstream in(path, std::ios::binary);
  if (!in) return path + ": cannot open";
  std::ostringstream text;
  text << in.rdbuf();
  if (std::string e = parse_users_csv(text.str(), users); !e.empty())
    return path + ": " + e;
  return {};
}

}  // namespace tools
