// Which host folder a DOS drive letter stands for: the folder named by the
// environment variable TOBRAX_DRIVE_X (the letter in upper case). Shared by
// the POSIX and the Windows path resolvers.
#pragma once

namespace host {

// The folder of drive letter (either case), or null when the variable is
// unset or empty.
const char* drive_folder(char letter);

}  // namespace host
