// The ReadWritePaths= entries (and the User=) a system unit's drop-ins give it, read from
// their text as systemd reads them: [Service] lines, "#" and ";" comments, a
// backslash at a line's end joining the next line; each value split into
// words at blanks, single and double quotes grouping (and removed, also
// inside a word), a backslash taking the next character as it is; a "-"
// (missing is no error) and a "+" (under the unit's root) in front; an empty
// value clearing the list. A word that is not then an absolute path is one
// systemd ignores ("path is not absolute, ignoring"). Specifiers (%h, %I ...)
// are left as written: a word holding one is neither judged nor compared.
#pragma once

#include <string>
#include <vector>

namespace tools {

struct ReadWriteEntry {
  std::string path;  // without its prefixes and quotes
  bool specifiers = false;
};

struct UnitPaths {
  std::vector<std::string> files;  // the drop-ins read, in the order systemd applies them
  std::vector<ReadWriteEntry> entries;
  std::string user;  // the last User= of [Service], "" when none
  std::vector<std::string> ignored;  // "FILE line N: WORD", one per word systemd ignores
  std::string unreadable;            // "FILE: why" when a drop-in could not be read
};

// The drop-ins of folders (each a *.service.d folder; one of the same name
// in a later folder stands in for the earlier one), applied in the order of
// their names.
UnitPaths unit_read_write_paths(const std::vector<std::string>& folders);

// Whether host folder lies at or below one of the entries (both taken with
// their links resolved as far as they exist).
bool read_write_covers(const UnitPaths& paths, const std::string& folder);

}  // namespace tools
