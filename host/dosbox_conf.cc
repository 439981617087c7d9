// The DOSBox configurations' mount commands, parsed once into a fixed table.
// Each file is read as DOSBox reads it: lines trimmed of blanks, tabs and
// CRs; "#" and "%" lines are comments; "[name]" starts a section (any case);
// every other line of [autoexec] is a command, split into words at blanks
// with double quotes grouping (and removed). Inside a line a tab is no
// blank: it stays in its word, so "mount<TAB>c<TAB>FOLDER" names no command
// and "mount c<TAB>FOLDER" no drive, and DOSBox mounts nothing for either. The [autoexec] lines of all
// files run as one, file after file.
#include "host/dosbox_conf.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/dos_path.h"
#include "host/host_file.h"
#include "host/host_folder.h"

namespace host {

namespace {

constexpr int kDrives = 26;
constexpr size_t kDetailSize = 80;
constexpr int kMaxWords = 16;
constexpr size_t kChunkSize = 4096;
constexpr size_t kListSize = kHostPathSize;

struct DriveEntry {
  DriveProblem problem;
  bool mapped;
  bool mounted;  // DOSBox holds the drive (a folder, an image, a CD-ROM)
  int file;      // index of the file of line, -1 for none
  long line;
  int refused_file;
  long refused_line;
  char folder[kHostPathSize];
  char detail[kDetailSize];
};

struct ConfTable {
  bool read;
  char list[kListSize];  // TOBRAX_DOSBOX_CONF as read
  char paths[kListSize];  // the same, each file's path NUL-ended
  const char* file[kDosboxConfMaxFiles];
  int files;
  DosboxConfState state;
  const char* bad_file;  // the file not read
  char detail[kDetailSize];
  long lines;
  DriveEntry drives[kDrives];
};

ConfTable table;

// One line of a file as the reader hands it over: at most
// kDosboxConfMaxLine bytes kept, the rest counted as overflow.
struct Line {
  char text[kDosboxConfMaxLine + 1];
  size_t length;
  bool too_long;
  long number;
};

struct Parser {
  bool in_autoexec;
  int file;
  long lines;  // of this file
  Line line;
};

Parser parser;

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int drive_index(char letter) { return ascii_lower(letter) - 'a'; }

bool same_word(const char* word, const char* lower) {
  for (; *lower != '\0'; ++word, ++lower) {
    if (ascii_lower(*word) != *lower) return false;
  }
  return *word == '\0';
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool separates_words(char c) { return c == ' ' || c == '\r'; }

void set_text(char* out, size_t cap, const char* text) {
  std::snprintf(out, cap, "%s", text);
}

// ---------------------------------------------------------------------------
// Words of a command, split in place.

struct Words {
  char* word[kMaxWords];
  int count;
};

// Splits text in place at blanks; double quotes group and are removed.
// Returns "" or what is wrong.
const char* split_words(char* text, Words& words) {
  words.count = 0;
  char* in = text;
  while (true) {
    while (separates_words(*in)) ++in;
    if (*in == '\0') return "";
    if (words.count == kMaxWords) return "too many words";
    char* out = in;
    words.word[words.count++] = out;
    bool quoted = false;
    for (; *in != '\0' && (quoted || !separates_words(*in)); ++in) {
      if (*in == '"') {
        quoted = !quoted;
      } else {
        *out++ = *in;
      }
    }
    if (quoted) return "a double quote is not closed";
    const bool at_end = *in == '\0';
    *out = '\0';
    if (at_end) return "";
    ++in;
  }
}

// The command a first word names: "mount", "MOUNT", "mount.com",
// "z:\mount", "Z:MOUNT.COM" (the programs of DOSBox's drive Z:).
bool names_command(const char* word, const char* lower) {
  if ((word[0] == 'z' || word[0] == 'Z') && word[1] == ':') {
    word += 2;
    if (*word == '\\' || *word == '/') ++word;
  }
  const size_t n = std::strlen(lower);
  for (size_t i = 0; i < n; ++i) {
    if (ascii_lower(word[i]) != lower[i]) return false;
  }
  return word[n] == '\0' || same_word(word + n, ".com");
}

// ---------------------------------------------------------------------------
// What a mount command says.

struct Mount {
  char letter;     // 0 when the command names no drive
  bool unmount;    // -u
  const char* type;
  const char* folder;
  const char* wrong;  // "" or why the line is unparsable
};

bool takes_value(const char* option) {
  return same_word(option, "-t") || same_word(option, "-label") ||
         same_word(option, "-size") || same_word(option, "-freesize") ||
         same_word(option, "-usecd");
}

// A drive word is a letter, with or without its colon.
char drive_word(const char* word) {
  if (!is_letter(word[0])) return 0;
  if (word[1] == '\0' || (word[1] == ':' && word[2] == '\0')) return word[0];
  return 0;
}

Mount read_mount(const Words& words) {
  Mount m{0, false, "dir", nullptr, ""};
  const char* positional[kMaxWords];
  int positionals = 0;
  for (int i = 1; i < words.count; ++i) {
    const char* w = words.word[i];
    if (w[0] == '-' && w[1] != '\0') {
      if (same_word(w, "-u")) {
        m.unmount = true;
      } else if (takes_value(w)) {
        if (i + 1 == words.count) {
          m.wrong = "an option lacks its value";
          continue;
        }
        if (same_word(w, "-t")) m.type = words.word[i + 1];
        ++i;
      }
      continue;
    }
    positional[positionals++] = w;
  }
  if (positionals > 0) m.letter = drive_word(positional[0]);
  if (m.letter == 0 || m.unmount || m.wrong[0] != '\0') return m;
  // Words after the folder are passed over, as DOSBox passes them over.
  if (positionals < 2) {
    m.wrong = "no folder";
  } else {
    m.folder = positional[1];
  }
  return m;
}

// "/..." on POSIX, "C:\..." or "C:/..." as DOSBox on Windows writes it.
bool absolute_folder(const char* folder) {
  if (folder[0] == '/') return true;
  return is_letter(folder[0]) && folder[1] == ':' &&
         (folder[2] == '\\' || folder[2] == '/');
}

// The folder with "~" for the home directory and without trailing slashes,
// into entry.folder; "" or what is wrong.
const char* store_folder(const char* folder, DriveEntry& entry) {
  const char* home = "";
  if (folder[0] == '~') {
    if (folder[1] != '\0' && folder[1] != '/') return "~user is not supported";
    home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') return "~ but HOME is not set";
    ++folder;
  }
  const int n = std::snprintf(entry.folder, sizeof entry.folder, "%s%s", home,
                              folder);
  if (n < 0 || static_cast<size_t>(n) >= sizeof entry.folder) {
    entry.folder[0] = '\0';
    return "folder name too long";
  }
  if (!absolute_folder(entry.folder)) {
    entry.folder[0] = '\0';
    return "relative folder (DOSBox takes it from where it was started)";
  }
  // Trailing slashes go, but not the one of a root: "/" or "C:/".
  const size_t root = entry.folder[0] == '/' ? 1 : 3;
  size_t length = static_cast<size_t>(n);
  while (length > root && entry.folder[length - 1] == '/') --length;
  entry.folder[length] = '\0';
  return "";
}

void set_unmapped(DriveEntry& entry, DriveProblem problem, long line,
                  const char* detail) {
  entry.mapped = false;
  entry.mounted = false;
  entry.problem = problem;
  entry.file = line != 0 ? parser.file : -1;
  entry.line = line;
  entry.folder[0] = '\0';
  set_text(entry.detail, sizeof entry.detail, detail);
}

DriveProblem problem_of_type(const char* type) {
  if (same_word(type, "dir") || same_word(type, "floppy")) {
    return DriveProblem::none;
  }
  if (same_word(type, "cdrom") || same_word(type, "iso")) {
    return DriveProblem::cdrom_mount;
  }
  return DriveProblem::other_mount_type;
}

// A folder DOSBox would mount: "" or why it refuses.
DriveProblem refusal(const char* folder) {
  switch (host_folder_kind(folder)) {
    case FolderKind::folder:
      return DriveProblem::none;
    case FolderKind::missing:
      return DriveProblem::folder_missing;
    case FolderKind::not_a_folder:
      return DriveProblem::not_a_folder;
  }
  return DriveProblem::folder_missing;
}

void apply_mount(const Mount& m, bool image, long line) {
  DriveEntry& entry = table.drives[drive_index(m.letter)];
  if (m.unmount) {
    set_unmapped(entry, DriveProblem::unmounted, line, "");
    return;
  }
  if (entry.mounted) {  // "Drive X already mounted"
    entry.refused_file = parser.file;
    entry.refused_line = line;
    return;
  }
  if (image) {
    set_unmapped(entry, DriveProblem::image_mount, line, "");
    entry.mounted = true;
  } else if (m.wrong[0] != '\0') {
    set_unmapped(entry, DriveProblem::line_unparsable, line, m.wrong);
  } else if (problem_of_type(m.type) != DriveProblem::none) {
    set_unmapped(entry, problem_of_type(m.type), line, m.type);
    entry.mounted = entry.problem == DriveProblem::cdrom_mount;
  } else if (const char* wrong = store_folder(m.folder, entry); wrong[0]) {
    set_unmapped(entry, DriveProblem::line_unparsable, line, wrong);
  } else if (const DriveProblem refused = refusal(entry.folder);
             refused != DriveProblem::none) {
    char folder[kDetailSize];
    set_text(folder, sizeof folder, entry.folder);
    set_unmapped(entry, refused, line, folder);
  } else {
    entry.mapped = true;
    entry.mounted = true;
    entry.problem = DriveProblem::none;
    entry.file = parser.file;
    entry.line = line;
    entry.detail[0] = '\0';
  }
}

bool has_control_bytes(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\t' && c != '\r') || c == 0x7f) return true;
  }
  return false;
}

// A command line of [autoexec]. Only mount and imgmount change the map; a
// mount line that names a drive but cannot be understood leaves that drive
// unmapped, one that names none mounts nothing (in DOSBox too).
void autoexec_command(Line& line) {
  char* text = line.text;
  while (*text == '@') ++text;  // echo off for this line
  while (is_blank(*text)) ++text;
  const bool binary = has_control_bytes(line.text, line.length);
  Words words;
  const char* wrong = split_words(text, words);
  if (words.count == 0) return;
  const bool image = names_command(words.word[0], "imgmount");
  if (!image && !names_command(words.word[0], "mount")) return;
  Mount m = read_mount(words);
  if (m.letter == 0) return;
  if (line.too_long) {
    m.wrong = "line longer than 1024 bytes";
  } else if (binary) {
    m.wrong = "control bytes in the line";
  } else if (wrong[0] != '\0') {
    m.wrong = wrong;
  }
  apply_mount(m, image && !m.unmount, line.number);
}

void end_of_line(Line& line) {
  line.text[line.length] = '\0';
  ++table.lines;
  ++parser.lines;
  char* start = line.text;
  while (is_blank(*start)) ++start;
  size_t length = line.length - static_cast<size_t>(start - line.text);
  while (length > 0 && is_blank(start[length - 1])) --length;
  start[length] = '\0';
  if (length == 0 || start[0] == '#' || start[0] == '%') return;
  if (start[0] == '[') {
    char* close = std::strchr(start, ']');
    if (close == nullptr) return;  // DOSBox ignores such a line
    *close = '\0';
    parser.in_autoexec = same_word(start + 1, "autoexec");
    return;
  }
  if (!parser.in_autoexec) return;
  if (start != line.text) std::memmove(line.text, start, length + 1);
  line.length = length;
  autoexec_command(line);
}

void clear_drives() {
  for (DriveEntry& entry : table.drives) {
    set_unmapped(entry, DriveProblem::none, 0, "");
    entry.refused_file = -1;
    entry.refused_line = 0;
  }
}

void set_unreadable(const char* path, const char* detail) {
  clear_drives();
  table.state = DosboxConfState::unreadable;
  table.bad_file = path;
  set_text(table.detail, sizeof table.detail, detail);
}

const char* errno_words(int error) {
  return error == kNotARegularFile ? "not a regular file" : std::strerror(error);
}

// Feeds one chunk of the file to the line splitter.
void take_bytes(const char* bytes, size_t n) {
  Line& line = parser.line;
  for (size_t i = 0; i < n; ++i) {
    if (bytes[i] == '\n') {
      end_of_line(line);
      line.length = 0;
      line.too_long = false;
      line.number = parser.lines + 1;
    } else if (line.length < kDosboxConfMaxLine) {
      line.text[line.length++] = bytes[i];
    } else {
      line.too_long = true;
    }
  }
}

// Reads one file into the table; false when it cannot be read (the table
// then maps nothing).
bool read_file(int index) {
  const char* path = table.file[index];
  parser.file = index;
  parser.lines = 0;
  parser.in_autoexec = false;  // a section ends with its file
  parser.line.length = 0;
  parser.line.too_long = false;
  parser.line.number = 1;
  HostFileReader reader;
  if (int error = host_file_open(path, reader); error != 0) {
    set_unreadable(path, errno_words(error));
    return false;
  }
  static char chunk[kChunkSize];
  size_t total = 0;
  bool sound = true;
  for (;;) {
    int error = 0;
    const long n = host_file_read(reader, chunk, sizeof chunk, &error);
    if (n < 0) {
      set_unreadable(path, errno_words(error));
      sound = false;
      break;
    }
    if (n == 0) {
      if (parser.line.length > 0 || parser.line.too_long) {
        end_of_line(parser.line);
      }
      break;
    }
    total += static_cast<size_t>(n);
    if (total > kDosboxConfMaxBytes) {
      set_unreadable(path, "larger than 1 MiB");
      sound = false;
      break;
    }
    take_bytes(chunk, static_cast<size_t>(n));
  }
  host_file_close(reader);
  return sound;
}

// Splits the list into table.file; false when there are too many files.
bool split_list(const char* list) {
  set_text(table.paths, sizeof table.paths, list);
  table.files = 0;
  const char separator = path_list_separator();
  char* at = table.paths;
  while (*at != '\0') {
    char* end = std::strchr(at, separator);
    if (end != nullptr) *end = '\0';
    if (*at != '\0') {  // an empty entry names no file
      if (table.files == kDosboxConfMaxFiles) return false;
      table.file[table.files++] = at;
    }
    if (end == nullptr) break;
    at = end + 1;
  }
  return true;
}

void read_configuration(const char* list) {
  clear_drives();
  table.read = true;
  table.lines = 0;
  table.detail[0] = '\0';
  table.bad_file = "";
  table.state = DosboxConfState::read;
  set_text(table.list, sizeof table.list, list);
  if (std::strlen(list) >= sizeof table.list) {
    set_unreadable(table.list, "too long");
    return;
  }
  if (!split_list(list)) {
    set_unreadable(table.list, "more than 8 files");
    return;
  }
  for (int i = 0; i < table.files; ++i) {
    if (!read_file(i)) return;
  }
  parser.file = -1;
}

const char* configuration_list() {
  const char* list = std::getenv("TOBRAX_DOSBOX_CONF");
  return list != nullptr && list[0] != '\0' ? list : nullptr;
}

// The table for the configuration named now; read when it has not been, or
// when the variable names other files than those read.
const ConfTable* configuration() {
  const char* list = configuration_list();
  if (list == nullptr) return nullptr;
  if (!table.read || std::strcmp(table.list, list) != 0) {
    read_configuration(list);
  }
  return &table;
}

const char* file_name(int index) {
  return index >= 0 && index < table.files ? table.file[index] : "";
}

}  // namespace

DosboxConfStatus dosbox_conf_status() {
  DosboxConfStatus status;
  const ConfTable* conf = configuration();
  if (conf == nullptr) return status;
  status.state = conf->state;
  status.path = conf->list;
  status.detail = conf->detail;
  status.bad_file = conf->bad_file;
  status.lines = conf->lines;
  status.files = conf->files;
  return status;
}

DosboxDrive dosbox_drive(char letter) {
  DosboxDrive d;
  const ConfTable* conf = configuration();
  if (conf == nullptr || !is_letter(letter)) return d;
  if (conf->state == DosboxConfState::unreadable) {
    d.problem = DriveProblem::configuration_unreadable;
    d.file = conf->bad_file;
    d.detail = conf->detail;
    return d;
  }
  const DriveEntry& entry = conf->drives[drive_index(letter)];
  d.mapped = entry.mapped;
  d.problem = entry.problem;
  d.folder = entry.mapped ? entry.folder : "";
  d.file = file_name(entry.file);
  d.line = entry.line;
  d.detail = entry.detail;
  d.refused_file = file_name(entry.refused_file);
  d.refused_line = entry.refused_line;
  return d;
}

void dosbox_conf_forget() { table.read = false; }

}  // namespace host
