// The inside of the handle table, for the text files of host/: a file the
// host created itself joins the table so that it is written and closed like
// any other. Only host/ includes this.
#pragma once

namespace host::detail {

// Takes an open descriptor into the table; its handle, or -1 when the table
// is full (the descriptor is then left to the caller).
int handle_adopt(int fd);

// The descriptor behind a handle, or -1 when the handle is not open.
int handle_fd(int handle);

// errno-style code of a failed open, as DOS reports it.
int dos_open_error(int posix_error);

}  // namespace host::detail
