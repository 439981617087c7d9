// Which host folder a DOS drive letter stands for. In turn:
//   0. a drive a tool maps for its own run (map_tool_drive);
//   1. the environment variable TOBRAX_DRIVE_X (X the letter in upper case),
//      when it is set and not empty;
//   2. the DOSBox configurations named by TOBRAX_DOSBOX_CONF, as DOSBox
//      mounts their [autoexec] lines (host/dosbox_conf.h);
//   3. else the drive is unmapped, and a path on it is missing.
// Why a drive is unmapped is kept for the tools to show.
#pragma once

#include <cstddef>

#include "host/dosbox_conf.h"

namespace host {

// The host folder of drive letter (either case), without a trailing slash
// unless it is the root; nullptr when the drive is unmapped. With
// from_dosbox, also whether the DOSBox configuration maps it (its names then
// resolve as DOSBox resolves them).
const char* drive_folder(char letter, bool* from_dosbox = nullptr);

enum class DriveSource {
  none,           // unmapped
  variable,       // TOBRAX_DRIVE_X
  configuration,  // a mount line of the DOSBox configuration
  tool,           // map_tool_drive
};

// Maps drive letter to host folder for the rest of this process, before
// anything else: a tool's own drive for a host path given to it, so that the
// DOS name the engine holds stays short. One such drive at a time; a
// nullptr folder removes it. False when the folder does not fit.
bool map_tool_drive(char letter, const char* folder);

// A drive letter nothing maps (from Z: down to D:), for map_tool_drive; 0
// when every one is taken.
char unmapped_drive_letter();

struct DriveDescription {
  char letter = 'A';  // upper case
  DriveSource source = DriveSource::none;
  DriveProblem problem = DriveProblem::none;
  const char* folder = "";  // the host folder when mapped, else ""
  const char* file = "";    // configuration file of line
  long line = 0;            // configuration line that decided, 0 for none
  const char* detail = "";  // what is wrong with that line or file
  const char* refused_file = "";  // a later mount DOSBox refuses (mounted)
  long refused_line = 0;
};

DriveDescription describe_drive(char letter);

// Why drive letter is unmapped, in one line ("unmapped: mounted as a CD-ROM,
// /home/bbs/.dosbox/dosbox.conf line 42: cdrom")
// into out (cap bytes, always NUL-ended); false, writing "", when the drive
// is mapped or nothing explains its absence.
bool drive_problem_text(char letter, char* out, size_t cap);

// Forgets what was read (the configuration, the folders read for aliases),
// so that the next lookup reads again (the environment or the files may have
// changed). For tests and tools.
void drive_map_forget();

}  // namespace host
