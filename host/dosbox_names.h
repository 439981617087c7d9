// Names as DOSBox 0.74 shows a host folder to DOS. A host name that is not a
// DOS name gets an alias, and DOS opens files by those names:
//   - a name needs an alias when it holds a blank, when more than 8
//     characters come before its first dot or more than 3 after it, or when
//     its upper-case form is the DOS name of a name read before it (names
//     that differ only in case: the first one read keeps the plain name);
//   - the alias is the name in upper case without leading dots and blanks,
//     its base (up to the first dot) cut to leave room for "~N", and the
//     first three characters after its last dot as the extension;
//   - N is one more than the number of an alias made before whose
//     beginning the name shares (the part before its "~", or as much of the
//     name's base as stands before a number that long, whichever is longer;
//     the name taken in upper case without leading dots and blanks): DOSBox
//     finds it by a binary search over the aliases made so far, sorted byte
//     by byte, and takes the last match from there on; no match gives 1.
//     The folder is read in the host's order, as a freshly started DOSBox
//     reads it;
//   - a DOS name is found by a binary search over all the folder's DOS
//     names sorted byte by byte, so that of two entries with the same DOS
//     name (a real "ABCDEF~1" beside an alias) the search decides.
// A folder is read once per process, on the first name looked for in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// True when name (n bytes) is a DOS 8.3 name as DOSBox takes it: no blank,
// at most 8 characters before the first dot and 3 after it, not empty.
bool is_dos_83_name(const char* name, size_t n);

// True when the twin of the plain bulletin name (its last name part, plain
// name + "G") is an 8.3 name, so that DOS under DOSBox sees it as spelled.
bool twin_is_83_name(const char* plain_name);

// The DOS names DOSBox gives names (in the order the folder is read), into
// dos_names, one for each; the number of each alias (0 for none) into
// numbers. O(N log² N) for N names.
void dosbox_short_names(const std::vector<std::string>& names,
                        std::vector<std::string>& dos_names,
                        std::vector<int>& numbers);

enum class DosboxFind { found, missing, unreadable };

// The host name in folder that DOSBox opens for the DOS name part name (n
// bytes, any case), into found.
DosboxFind dosbox_find(const char* folder, const char* name, size_t n,
                       std::string& found);
// The same in a folder the caller holds open (on POSIX its descriptor),
// read through that descriptor.
DosboxFind dosbox_find_open(intptr_t folder, const char* name, size_t n,
                            std::string& found);

// How many names of folder got an alias numbered 2 or more (their numbers
// depend on the order the folder is read); -1 when it cannot be read.
int dosbox_numbered_aliases(const char* folder);

// Forgets the folders read.
void dosbox_names_forget();

}  // namespace host
