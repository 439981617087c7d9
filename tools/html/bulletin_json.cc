// Reading a plain bulletin back: five heading lines (an empty line, " Last
// 10 Callers" with the date at the end of the line, a rule of 72 "=", the
// column heads, the rule again), then one entry per line written as
// " %-32s %s %ld": the name in columns 1 to 32, a blank, the From text from
// column 34, a blank and the calls. A name of 33 or more characters pushes
// the From text right, so a line whose column 33 is not a blank, or that
// does not end in a blank and a number, cannot be split without guessing:
// it is kept whole. Lines are read as DOS text (CR LF is one line end, 0x1A
// ends the file).
#include "tools/html/bulletin_json.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "tools/html/page.h"

namespace html {

namespace {

constexpr std::string_view kTitle = " Last 10 Callers";
constexpr std::string_view kHeads =
    " Name                             From                      Total Calls";
constexpr size_t kRuleWidth = 72;
constexpr size_t kFromColumn = 34;

std::vector<std::string_view> dos_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t feed = text.find('\n', start);
    const size_t end = feed == std::string_view::npos ? text.size() : feed;
    size_t stop = end;
    if (stop > start && text[stop - 1] == '\r') --stop;
    lines.push_back(text.substr(start, stop - start));
    start = end + 1;
  }
  return lines;
}

bool is_rule(std::string_view line) {
  return line.size() == kRuleWidth && line.find_first_not_of('=') == std::string_view::npos;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "MM/DD/YY" at the end of the title line, blanks between.
bool heading_date(std::string_view line, std::string_view& date) {
  if (line.size() < kTitle.size() + 9 || line.substr(0, kTitle.size()) != kTitle) return false;
  date = line.substr(line.size() - 8);
  for (size_t i = 0; i < 8; ++i) {
    if ((i == 2 || i == 5) ? date[i] != '/' : !is_digit(date[i])) return false;
  }
  const std::string_view between =
      line.substr(kTitle.size(), line.size() - 8 - kTitle.size());
  return between.find_first_not_of(' ') == std::string_view::npos;
}

// The calls: the line's last word, a signed 32-bit decimal number.
bool calls_of(std::string_view word, long long& calls) {
  if (word.empty() || word.size() > 11) return false;
  const size_t digits = word[0] == '-' ? 1 : 0;
  if (digits == word.size()) return false;
  for (size_t i = digits; i < word.size(); ++i) {
    if (!is_digit(word[i])) return false;
  }
  const std::string copy(word);
  errno = 0;
  calls = std::strtoll(copy.c_str(), nullptr, 10);
  return errno == 0 && calls >= INT32_MIN && calls <= INT32_MAX;
}

void append_string(std::string& json, std::string_view bytes,
                   const char32_t (&code_points)[256]) {
  static constexpr char kHex[] = "0123456789abcdef";
  json += '"';
  for (const char byte : bytes) {
    const char32_t ch = code_points[static_cast<uint8_t>(byte)];
    if (ch == U'"' || ch == U'\\') {
      json += '\\';
      json += static_cast<char>(ch);
    } else if (ch < 0x20 || ch == 0x7F) {
      json += "\\u00";
      json += kHex[ch >> 4];
      json += kHex[ch & 15];
    } else {
      append_utf8(json, ch);
    }
  }
  json += '"';
}

std::string_view trim_right(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

void append_entry(std::string& json, std::string_view line,
                  const char32_t (&code_points)[256]) {
  const size_t last_blank = line.rfind(' ');
  long long calls = 0;
  const bool split = line.size() > kFromColumn && line[0] == ' ' &&
                     line[kFromColumn - 1] == ' ' && last_blank != std::string_view::npos &&
                     last_blank >= kFromColumn && calls_of(line.substr(last_blank + 1), calls);
  json += "    {";
  if (split) {
    json += "\"name\": ";
    append_string(json, trim_right(line.substr(1, kFromColumn - 2)), code_points);
    json += ", \"from\": ";
    append_string(json, trim_right(line.substr(kFromColumn, last_blank - kFromColumn)),
                  code_points);
    json += ", \"calls\": " + std::to_string(calls);
  } else {
    json += "\"text\": ";
    append_string(json, line, code_points);
  }
  json += '}';
}

}  // namespace

JsonResult bulletin_json(const uint8_t* bytes, size_t length,
                         const char32_t (&code_points)[256], std::string& json) {
  json.clear();
  if (length > kMaxTextBytes) return JsonResult::too_large;
  std::string_view text(reinterpret_cast<const char*>(bytes), length);
  text = text.substr(0, text.find('\x1A'));
  if (text.find('\0') != std::string_view::npos) return JsonResult::not_text;
  const std::vector<std::string_view> lines = dos_lines(text);
  std::string_view date;
  if (lines.size() < 5 || !lines[0].empty() || !heading_date(lines[1], date) ||
      !is_rule(lines[2]) || lines[3] != kHeads || !is_rule(lines[4])) {
    return JsonResult::not_a_bulletin;
  }
  json = "{\n  \"date\": ";
  append_string(json, date, code_points);
  json += ",\n  \"entries\": [";
  for (size_t i = 5; i < lines.size(); ++i) {
    json += i == 5 ? "\n" : ",\n";
    append_entry(json, lines[i], code_points);
  }
  json += lines.size() > 5 ? "\n  ]\n}\n" : "]\n}\n";
  return JsonResult::done;
}

}  // namespace html
