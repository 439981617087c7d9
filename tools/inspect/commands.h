// The commands of tobrax-inspect. Each takes the arguments after its name,
// parses its own options, prints its findings (human text, or one JSON
// document with --json) on standard output and its errors on standard error,
// and returns the exit status.
#pragma once

#include <string>
#include <vector>

namespace inspect {

inline constexpr int kExitDone = 0;    // what was asked is done, and sound
inline constexpr int kExitDamage = 1;  // check or tree found damage, drives or dos-name a gap
inline constexpr int kExitUsage = 2;   // wrong usage, or files that cannot be opened or read

using Arguments = std::vector<std::string>;

int check_command(const Arguments& args);
int users_command(const Arguments& args);
int header_command(const Arguments& args);
int tree_command(const Arguments& args);
int lookup_command(const Arguments& args);
int drives_command(const Arguments& args);
int dos_name_command(const Arguments& args);

}  // namespace inspect
