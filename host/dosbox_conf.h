// The DOSBox configurations named by TOBRAX_DOSBOX_CONF, read as DOSBox
// reads them: the mount commands of their [autoexec] sections, run in the
// order of the files (the order of DOSBox's -conf options), as DOSBox takes
// them:
//   - "mount X PATH [options]" mounts a folder; the command may be written
//     with a path or an extension ("z:\mount", "mount.com");
//   - a drive once mounted stays until "mount -u X": a later mount of it is
//     refused ("Drive X already mounted");
//   - a folder that does not exist, or a file where the folder should be, is
//     refused and the drive stays unmounted;
//   - imgmount and CD-ROM mounts map nothing.
// The files are read at most once per process, into a fixed table of 26
// drives: no allocation, at most kDosboxConfMaxBytes read from each, lines of
// at most kDosboxConfMaxLine bytes (a mount command on a longer line is
// unparsable). A file that cannot be read makes the whole configuration map
// nothing; an unparsable mount line leaves its drive unmapped.
#pragma once

#include <cstddef>

namespace host {

inline constexpr size_t kDosboxConfMaxBytes = 1 << 20;
inline constexpr size_t kDosboxConfMaxLine = 1024;
inline constexpr int kDosboxConfMaxFiles = 8;

// Why a drive is unmapped. A drive no one mentions has no problem.
enum class DriveProblem {
  none,
  configuration_unreadable,  // TOBRAX_DOSBOX_CONF names a file not read
  line_unparsable,           // its mount line could not be understood
  image_mount,               // imgmount: a disk image, no host folder
  cdrom_mount,               // mount -t cdrom / iso
  other_mount_type,          // mount -t overlay and the like
  unmounted,                 // mount -u
  folder_missing,            // DOSBox refuses: no such folder
  not_a_folder,              // DOSBox refuses: a file, not a folder
};

// How the DOSBox configuration was read.
enum class DosboxConfState {
  not_set,     // TOBRAX_DOSBOX_CONF unset or empty
  read,        // read and parsed (some lines may be unparsable)
  unreadable,  // a file could not be opened or read, is not a regular file,
               // is too large, or there are too many files
};

struct DosboxConfStatus {
  DosboxConfState state = DosboxConfState::not_set;
  const char* path = "";    // TOBRAX_DOSBOX_CONF as given
  const char* detail = "";  // why unreadable
  const char* bad_file = "";  // the file not read (or the list itself)
  long lines = 0;           // lines read, all files together
  int files = 0;            // files named
};

// What the configuration did to one drive.
struct DosboxDrive {
  bool mapped = false;
  DriveProblem problem = DriveProblem::none;
  const char* folder = "";  // the host folder when mapped
  const char* file = "";    // the file of the line that decided ("" for none)
  long line = 0;            // that line in that file, 0 for none
  const char* detail = "";  // what is wrong with that line
  // The last mount of the drive DOSBox refused because it was mounted.
  const char* refused_file = "";
  long refused_line = 0;
};

// Reads the configuration now when it has not been read yet, or when
// TOBRAX_DOSBOX_CONF names other files than those read.
DosboxConfStatus dosbox_conf_status();

// The drive as the configuration leaves it (letter in either case).
DosboxDrive dosbox_drive(char letter);

// Forgets what was read.
void dosbox_conf_forget();

}  // namespace host
