/*
 * Collects what a unit's drop-ins say about writable paths and the user, then answers whether a
 * folder is covered. unit_read_write_paths first settles which file is in force for each name,
 * then read_dropin parses those in name order into one shared UnitPaths. That order matters, since
 * a later file can clear the entries or replace the user set by an earlier one. read_write_covers
 * works on the finished result.
 */
#include "tools/unit_dropins.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace tools {

namespace {

namespace fs = std::filesystem;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string trimmed(const std::string& text) {
  size_t first = 0;
  while (first < text.size() && blank(text[first])) ++first;
  size_t last = text.size();
  while (last > first && blank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// The words of a value, quotes removed.
std::vector<std::string> words_of(const std::string& value) {
  std::vector<std::string> words;
  size_t at = 0;
  while (true) {
    while (at < value.size() && blank(value[at])) ++at;
    if (at == value.size()) return words;
    std::string word;
    char quote = 0;
    // A blank ends the word only outside quotes, so "/srv/a b"/c is the single word /srv/a b/c.
    for (; at < value.size() && (quote != 0 || !blank(value[at])); ++at) {
      const char c = value[at];
      if (c == '\\' && at + 1 < value.size()) {
        word += value[++at];
      } else if (quote == 0 && (c == '"' || c == '\'')) {
        quote = c;
      } else if (c == quote) {
        quote = 0;
      } else {
        word += c;
      }
    }
    words.push_back(word);
  }
}

void apply_line(const std::string& file, long number, const std::string& value, UnitPaths& out) {
  // Only a value with no text at all clears the list. A quoted empty word ("") passes this test
  // and ends up in ignored.
  if (trimmed(value).empty()) {
    out.entries.clear();
    return;
  }
  for (std::string word : words_of(value)) {
    std::string path = word;
    while (!path.empty() && (path[0] == '-' || path[0] == '+')) path.erase(0, 1);
    ReadWriteEntry entry{path, path.find('%') != std::string::npos};
    if (!entry.specifiers && (path.empty() || path[0] != '/')) {
      out.ignored.push_back(file + " line " + std::to_string(number) + ": " + path);
      continue;
    }
    out.entries.push_back(entry);
  }
}

void read_dropin(const std::string& file, UnitPaths& out) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // An empty file sets the fail bit on text, not on in, so it still counts as read and simply
  // yields no lines.
  if (!in) {
    out.unreadable = file + ": cannot be read";
    return;
  }
  out.files.push_back(file);
  bool in_service = false;
  std::string line;
  std::string joined;
  long number = 0;
  long first_line = 0;
  while (std::getline(text, line)) {
    ++number;
    // Comments and blank lines are skipped only when no join is under way. first_line stays at the
    // line where the setting began, so messages point there.
    if (joined.empty()) {
      first_line = number;
      const std::string t = trimmed(line);
      if (t.empty() || t[0] == '#' || t[0] == ';') continue;
    }
    // The carriage return has to go first, or a backslash before a CRLF line end would not be seen
    // as a join.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.back() == '\\') {
      joined += line.substr(0, line.size() - 1) + " ";
      continue;
    }
    const std::string t = trimmed(joined + line);
    joined.clear();
    if (t.front() == '[') {
      in_service = t == "[Service]";
      continue;
    }
    const size_t equals = t.find('=');
    if (!in_service || equals == std::string::npos) continue;
    const std::string key = trimmed(t.substr(0, equals));
    if (key == "User") out.user = trimmed(t.substr(equals + 1));
    if (key == "ReadWritePaths") apply_line(file, first_line, t.substr(equals + 1), out);
  }
}

// A path with its links resolved as far as it exists, "." and ".." folded.
std::string resolved(const std::string& path) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(path, ec);
  // If the links cannot be resolved, the path is folded by its text alone. Trailing slashes go so
  // that /srv/ equals /srv, while "/" itself stays.
  std::string text = (ec ? fs::path(path).lexically_normal() : p).string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

UnitPaths unit_read_write_paths(const std::vector<std::string>& folders) {
  std::map<std::string, std::string> by_name;  // file name -> the drop-in in force
  for (const std::string& folder : folders) {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
      // Only regular files (links followed) are read: a FIFO would block, and
      // a link to /dev/null masks a drop-in of that name.
      const std::string name = e.path().filename().string();
      if (name.size() > 5 && name.compare(name.size() - 5, 5, ".conf") == 0) {
        if (e.is_regular_file(ec)) {
          by_name[name] = e.path().string();
        } else {
          // Erasing also drops a file of that name from an earlier folder, which is what makes the
          // mask work.
          by_name.erase(name);
        }
      }
    }
  }
  UnitPaths out;
  for (const auto& [name, file] : by_name) read_dropin(file, out);
  return out;
}

bool read_write_covers(const UnitPaths& paths, const std::string& folder) {
  const std::string target = resolved(folder);
  return std::any_of(paths.entries.begin(), paths.entries.end(), [&](const ReadWriteEntry& e) {
    // The real path behind a specifier is not known here, so such an entry never counts as cover.
    if (e.specifiers) return false;
    const std::string entry = resolved(e.path);
    // The character after the prefix must be a slash: /srv/bbs covers /srv/bbs/data but not
    // /srv/bbs2. The root needs its own test, since its slash is already part of the prefix.
    return target == entry || entry == "/" ||
           (target.size() > entry.size() && target.compare(0, entry.size(), entry) == 0 &&
            target[entry.size()] == '/');
  });
}

}  // namespace tools
