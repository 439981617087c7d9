// The drive map: TOBRAX_DRIVE_X variables first, then the DOSBox
// configuration's mounts.
#include "host/drive_map.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/dos_path.h"
#include "host/dosbox_names.h"

namespace host {

namespace {

bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A tool's own drive. The letter, which every lookup tests, is kept apart
// from the folder, which only a tool that maps a drive fills: a run then
// touches no page of the folder's.
char tool_letter = 0;  // upper case, 0 for none
char tool_folder_text[kHostPathSize];

// With no tool drive the letter is 0, which no DOS letter equals.
const char* tool_folder(char letter) {
  return tool_letter != 0 && tool_letter == upper(letter) ? tool_folder_text : nullptr;
}

const char* variable_folder(char letter) {
  // The array has 15 bytes with its NUL, so index 13 is the "?": letter c asks for TOBRAX_DRIVE_C.
  char variable[] = "TOBRAX_DRIVE_?";
  variable[sizeof variable - 2] = upper(letter);
  const char* folder = std::getenv(variable);
  return folder != nullptr && folder[0] != '\0' ? folder : nullptr;
}

const char* problem_words(DriveProblem problem) {
  switch (problem) {
    case DriveProblem::none:
      return "";
    case DriveProblem::configuration_unreadable:
      return "the DOSBox configuration could not be read";
    case DriveProblem::line_unparsable:
      return "mount line not understood";
    case DriveProblem::image_mount:
      return "mounted from a disk image (imgmount)";
    case DriveProblem::cdrom_mount:
      return "mounted as a CD-ROM";
    case DriveProblem::other_mount_type:
      return "mount type not mapped";
    case DriveProblem::unmounted:
      return "unmounted (mount -u)";
    case DriveProblem::folder_missing:
      return "DOSBox refuses the mount: no such folder";
    case DriveProblem::not_a_folder:
      return "DOSBox refuses the mount: not a folder";
  }
  return "";
}

}  // namespace

bool map_tool_drive(char letter, const char* folder) {
  // Cleared before any check, so a call that fails also removes the earlier tool drive.
  tool_letter = 0;
  // A null folder succeeds whatever the letter; a folder with a bad letter fails.
  if (folder == nullptr || !is_letter(letter)) return folder == nullptr;
  // The NUL needs a byte too: a folder of kHostPathSize - 1 characters is the longest that fits.
  if (std::strlen(folder) >= sizeof tool_folder_text) return false;
  std::memcpy(tool_folder_text, folder, std::strlen(folder) + 1);
  tool_letter = upper(letter);
  return true;
}

char unmapped_drive_letter() {
  // A, B and C are never offered.
  for (char letter = 'Z'; letter >= 'D'; --letter) {
    // A null folder alone does not make a letter free: a drive the configuration mounts as a
    // CD-ROM has no folder but does have a problem, and is passed over.
    if (drive_folder(letter) == nullptr && dosbox_drive(letter).problem == DriveProblem::none) {
      return letter;
    }
  }
  return 0;
}

const char* drive_folder(char letter, bool* from_dosbox) {
  // Set before the early returns, so a bad letter, a tool drive or a variable all leave it false.
  if (from_dosbox != nullptr) *from_dosbox = false;
  if (!is_letter(letter)) return nullptr;
  if (const char* folder = tool_folder(letter)) return folder;
  if (const char* folder = variable_folder(letter)) return folder;
  const DosboxDrive d = dosbox_drive(letter);
  if (from_dosbox != nullptr) *from_dosbox = d.mapped;
  return d.mapped ? d.folder : nullptr;
}

DriveDescription describe_drive(char letter) {
  DriveDescription d;
  // A non-letter gets the default description: letter A, no source, no problem.
  if (!is_letter(letter)) return d;
  d.letter = upper(letter);
  if (const char* folder = tool_folder(letter)) {
    d.source = DriveSource::tool;
    d.folder = folder;
    // The configuration is not asked here, so its problems for this letter stay unreported while a
    // tool drive or a variable hides it.
    return d;
  }
  if (const char* folder = variable_folder(letter)) {
    d.source = DriveSource::variable;
    d.folder = folder;
    return d;
  }
  const DosboxDrive conf = dosbox_drive(letter);
  // Copied whether or not the drive is mapped: an unmapped one needs its reason, a mapped one may
  // still carry a later refused mount.
  d.problem = conf.problem;
  d.file = conf.file;
  d.line = conf.line;
  d.detail = conf.detail;
  d.refused_file = conf.refused_file;
  d.refused_line = conf.refused_line;
  if (conf.mapped) {
    d.source = DriveSource::configuration;
    d.folder = conf.folder;
  }
  return d;
}

bool drive_problem_text(char letter, char* out, size_t cap) {
  if (cap == 0) return false;
  out[0] = '\0';
  const DriveDescription d = describe_drive(letter);
  if (d.problem == DriveProblem::none) return false;
  int n = 0;
  // An unreadable file has no deciding line, so this form leaves the line number out.
  if (d.problem == DriveProblem::configuration_unreadable) {
    n = std::snprintf(out, cap, "unmapped: %s %s: %s",
                      problem_words(d.problem), d.file, d.detail);
  } else {
    n = std::snprintf(out, cap, "unmapped: %s, %s line %ld%s%s",
                      problem_words(d.problem), d.file, d.line,
                      d.detail[0] != '\0' ? ": " : "", d.detail);
  }
  // snprintf returns the length the whole text needs, so a text cut to cap still counts as true.
  return n > 0;
}

// The tool drive stays mapped; variables need no forgetting, as each lookup asks the environment
// again.
void drive_map_forget() {
  dosbox_conf_forget();
  dosbox_names_forget();
}

}  // namespace host
