// Why a DOS path resolves to the host path it does, or where its resolution
// stopped: for the tools that tell a sysop what a program tried. Portable: it
// follows the path name by name through resolve_dos_path, so it reports what
// the programs' own resolution does.
#pragma once

#include <string>
#include <vector>

namespace host {

struct DriveMapping {
  char letter = 0;         // upper case; 0 when the path has no drive letter
  bool mapped = false;     // the drive stands for a host directory
  std::string source;      // where the mapping comes from, or would
                           // ("TOBRAX_DRIVE_C", "line 12 of dosbox.conf")
  std::string directory;   // the host directory it stands for
  std::string problem;     // why it is unmapped, when something says why
};

// A name of the path found only in another case.
struct CaseMatch {
  std::string spelled;  // as the DOS path spells it
  std::string found;    // as the directory holds it
};

// A name of the path found through the alias DOSBox gives a host name.
struct AliasMatch {
  std::string spelled;  // as the DOS path spells it ("BBSFIL~1")
  std::string found;    // the host name it stands for ("bbs files")
};

struct DosPathExplanation {
  std::string dos_path;
  int error = 0;            // resolve_dos_path's result: 0, 2 or 36
  DriveMapping drive;
  std::string spelled;      // the host path as spelled (empty: none)
  std::string resolved;     // the host path found (empty on failure)
  std::string missing;      // the first name found neither as spelled nor in
                            // another case (empty when none is missing)
  std::string missing_in;   // the host directory it was looked for in
  std::vector<CaseMatch> case_matches;
  std::vector<AliasMatch> alias_matches;
  // Folders on the path where several names share an alias's beginning: the
  // numbers are those a freshly started DOSBox gives; one that ran while the
  // names were made may have numbered them otherwise.
  std::vector<std::string> numbered_folders;
};

// The mapping of drive letter (either case) as the resolution uses it
// (host/drive_map.h).
DriveMapping drive_mapping(char letter);

DosPathExplanation explain_dos_path(const std::string& dos_path);

}  // namespace host
