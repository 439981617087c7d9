// Which host folder a DOS drive letter stands for. In turn:
//   1. the environment variable TOBRAX_DRIVE_X (X the letter in upper case),
//      when it is set and not empty;
//   2. the DOSBox configuration file named by TOBRAX_DOSBOX_CONF: the mount
//      commands of its [autoexec] section, as DOSBox runs them ("mount X
//      PATH [options]", "mount -u X"; later lines win; imgmount and CD-ROM
//      mounts map nothing);
//   3. else the drive is unmapped, and a path on it is missing.
// The configuration is read at most once per process, at the first drive
// that no variable maps, into a fixed table of 26 drives: no allocation, at
// most kDosboxConfMaxBytes read, lines of at most kDosboxConfMaxLine bytes
// (a mount command on a longer line is unparsable). A configuration that
// cannot be read maps nothing; an unparsable mount line leaves its drive
// unmapped. Why a drive is unmapped is kept for the tools to show.
#pragma once

#include <cstddef>

namespace host {

inline constexpr size_t kDosboxConfMaxBytes = 1 << 20;
inline constexpr size_t kDosboxConfMaxLine = 1024;

// The host folder of drive letter (either case), without a trailing slash
// unless it is the root; nullptr when the drive is unmapped.
const char* drive_folder(char letter);

enum class DriveSource {
  none,           // unmapped
  variable,       // TOBRAX_DRIVE_X
  configuration,  // a mount line of the DOSBox configuration
};

// Why a drive is unmapped. A drive no one mentions has no problem.
enum class DriveProblem {
  none,
  configuration_unreadable,  // TOBRAX_DOSBOX_CONF names a file not read
  line_unparsable,           // its last mount line could not be understood
  image_mount,               // imgmount: a disk image, no host folder
  cdrom_mount,               // mount -t cdrom / iso
  other_mount_type,          // mount -t overlay and the like
  unmounted,                 // mount -u
};

struct DriveDescription {
  char letter = 'A';  // upper case
  DriveSource source = DriveSource::none;
  DriveProblem problem = DriveProblem::none;
  const char* folder = "";  // the host folder when mapped, else ""
  long line = 0;            // configuration line that decided, 0 for none
  const char* detail = "";  // what is wrong with that line or file
};

DriveDescription describe_drive(char letter);

// How the DOSBox configuration was read.
enum class DosboxConfState {
  not_set,     // TOBRAX_DOSBOX_CONF unset or empty
  read,        // read and parsed (some lines may be unparsable)
  unreadable,  // could not be opened or read, not a regular file, too large
};

struct DosboxConfStatus {
  DosboxConfState state = DosboxConfState::not_set;
  const char* path = "";    // as TOBRAX_DOSBOX_CONF gives it
  const char* detail = "";  // why unreadable
  long lines = 0;           // lines read
};

// Reads the configuration now when it has not been read yet.
DosboxConfStatus dosbox_conf_status();

// Why drive letter is unmapped, in one line ("unmapped: mounted as a CD-ROM,
// /home/bbs/.dosbox/dosbox.conf line 42: cdrom")
// into out (cap bytes, always NUL-ended); false, writing "", when the drive
// is mapped or nothing explains its absence.
bool drive_problem_text(char letter, char* out, size_t cap);

// Forgets what was read, so that the next lookup reads the configuration
// again (the environment or the file may have changed). For tests and tools.
void drive_map_forget();

}  // namespace host
