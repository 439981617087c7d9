// The text of DOS paths, as both path resolvers read it: separators, drive
// letters, names compared without the case of ASCII letters. Only host/
// includes this.
#pragma once

#include <cstddef>

namespace host::detail {

inline bool is_separator(char c) { return c == '\\' || c == '/'; }

inline bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline bool same_ignoring_case(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}

// The length of the name that starts text, up to a separator or the end.
inline size_t component_length(const char* text) {
  size_t n = 0;
  while (text[n] != '\0' && !is_separator(text[n])) ++n;
  return n;
}

inline const char* skip_separators(const char* text) {
  while (is_separator(*text)) ++text;
  return text;
}

}  // namespace host::detail
