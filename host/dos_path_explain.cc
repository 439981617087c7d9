// Explaining a DOS path: each prefix of its names is resolved in turn, so the
// first one that does not resolve is the name the resolution stopped at.
#include "host/dos_path_explain.h"

#include "host/dos_path.h"
#include "host/dosbox_names.h"
#include "host/drive_map.h"

namespace host {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

bool has_drive(const std::string& path) {
  const char c = path.empty() ? '\0' : path[0];
  return path.size() >= 2 && path[1] == ':' &&
         ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
}

// Ends of the names of the path (one past each name's last character), as
// the resolution splits it; "." names are skipped, as it drops them.
std::vector<size_t> name_ends(const std::string& path, size_t start) {
  std::vector<size_t> ends;
  size_t at = start;
  while (at < path.size()) {
    while (at < path.size() && is_separator(path[at])) ++at;
    const size_t begin = at;
    while (at < path.size() && !is_separator(path[at])) ++at;
    const bool dot = at - begin == 1 && path[begin] == '.';
    if (at > begin && !dot) ends.push_back(at);
  }
  return ends;
}

// The name that ends at end, in a DOS path or a host path (either
// separator: a host path on Windows has backslashes).
std::string last_name(const std::string& text, size_t end) {
  size_t begin = end;
  while (begin > 0 && !is_separator(text[begin - 1])) --begin;
  return text.substr(begin, end - begin);
}

// The host path of a DOS path, or empty when it does not resolve.
std::string resolved_or_empty(const std::string& dos_path, int* error) {
  char out[kHostPathSize];
  *error = resolve_dos_path(dos_path.c_str(), false, out, sizeof out);
  return *error == 0 ? std::string(out) : std::string();
}

}  // namespace

DriveMapping drive_mapping(char letter) {
  const DriveDescription d = describe_drive(letter);
  DriveMapping m;
  m.letter = d.letter;
  m.mapped = d.source != DriveSource::none;
  m.directory = d.folder;
  const std::string variable = std::string("TOBRAX_DRIVE_") + d.letter;
  if (d.source == DriveSource::tool) {
    m.source = "the tool's own drive for a host path";
  } else if (d.source == DriveSource::configuration || d.line != 0) {
    m.source = "line " + std::to_string(d.line) + " of " + d.file;
  } else {
    m.source = variable;
  }
  char problem[256];
  if (!m.mapped && drive_problem_text(letter, problem, sizeof problem)) m.problem = problem;
  if (!m.mapped && m.problem.empty()) {
    m.problem = variable + " is not set" +
                (dosbox_conf_status().state == DosboxConfState::not_set
                     ? std::string(" (nor TOBRAX_DOSBOX_CONF)")
                     : std::string(" and the DOSBox configuration does not mount it"));
  }
  return m;
}

DosPathExplanation explain_dos_path(const std::string& dos_path) {
  DosPathExplanation e;
  e.dos_path = dos_path;
  const bool drive = has_drive(dos_path);
  if (drive) e.drive = drive_mapping(dos_path[0]);
  char out[kHostPathSize];
  if (spell_dos_path(dos_path.c_str(), out, sizeof out) == 0) e.spelled = out;
  e.resolved = resolved_or_empty(dos_path, &e.error);
  if (drive && !e.drive.mapped) return e;

  // The directory the first name is looked for in.
  const size_t start = drive ? 2 : 0;
  std::string directory = e.drive.mapped ? e.drive.directory
                          : (!dos_path.empty() && is_separator(dos_path[0])) ? "/"
                                                                            : ".";
  for (size_t end : name_ends(dos_path, start)) {
    int error = 0;
    const std::string prefix = dos_path.substr(0, end);
    const std::string found = resolved_or_empty(prefix, &error);
    const std::string name = last_name(dos_path, end);
    if (error != 0) {
      if (error == 2) {
        e.missing = name;
        e.missing_in = directory;
      }
      break;
    }
    const std::string on_disk = last_name(found, found.size());
    if (on_disk != name && name != "..") {
      if (same_ignoring_case(on_disk, name)) {
        e.case_matches.push_back({name, on_disk});
      } else {
        e.alias_matches.push_back({name, on_disk});
      }
    }
    if (name != ".." && dosbox_numbered_aliases(directory.c_str()) > 0) {
      e.numbered_folders.push_back(directory);
    }
    directory = found;
  }
  return e;
}

}  // namespace host
