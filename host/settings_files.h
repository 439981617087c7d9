// The files a set-up tool writes (node settings, unit drop-ins): read
// without following a link or waiting on a FIFO, written whole (a temporary
// file beside, then renamed over), removed, and their folders made.
#pragma once

#include <string>

namespace host {

// Reads the regular file at path (at most 64 KiB, not through a link).
// 0 with the bytes in *text; ENOENT when there is none; ELOOP for a link,
// EINVAL for anything but a regular file, EFBIG when it is larger, or the
// errno value.
int read_plain_file(const std::string& path, std::string* text);

// Writes text as the whole of path, mode 0644, through a temporary file
// in the same folder renamed over it. 0, or the errno value.
int replace_file(const std::string& path, const std::string& text);

// Makes the folder (mode 0755) and those above it that are missing; a file
// in place of one is refused (ENOTDIR). 0, or the errno value.
int make_folders(const std::string& path);

// Removes the file; 0 when it is gone (or was not there), else the errno
// value. remove_empty_folder leaves a folder that holds anything.
int remove_file(const std::string& path);
int remove_empty_folder(const std::string& path);

}  // namespace host
