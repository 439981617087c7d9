// DOS path names on the host. A backslash (or a slash) separates directories;
// a leading drive letter "X:" stands for the host directory named by the
// environment variable TOBRAX_DRIVE_X (letter in upper case) or by the DOSBox
// configuration that TOBRAX_DOSBOX_CONF names (host/drive_map.h); an unmapped
// drive behaves as a missing path. A path that starts with a separator and
// has no drive letter starts at the host's root; any other path is relative
// to the current directory. A component that does not exist as spelled is
// looked up case-insensitively (ASCII letters only) in its directory; an
// exact match always wins, and of several case variants the one whose name
// sorts first byte by byte is taken.
#pragma once

#include <cstddef>

namespace host {

inline constexpr size_t kHostPathSize = 4096;

// Resolves a DOS path to a host path in out (cap bytes). With for_create the
// last component need not exist (its directory must). Returns 0, or the
// errno-style code of the failure: 2 (missing file, directory or drive), 36
// (the result does not fit). Allocates nothing.
int resolve_dos_path(const char* dos_path, bool for_create, char* out,
                     size_t cap);

// The host path of a DOS path taken as spelled (no case-insensitive
// lookup): what a path that exists as spelled resolves to. 0, or 2 (unmapped
// drive, empty path) or 36.
int spell_dos_path(const char* dos_path, char* out, size_t cap);

}  // namespace host
