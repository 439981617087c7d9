// What the launcher that the systemd units run (tobrax-run) asks of the
// system: where the running executable lives, the account it runs as, its
// settings file read as ssh reads its own, programs run as children with
// their output kept, and the probes that tell why a run would fail.
// tobrax-run never changes its user or groups: the service manager gives them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// The folder that holds the running executable, into out (cap bytes).
// 0, or the errno value.
int own_folder(char* out, size_t cap);

// The account the process runs as: its effective user and group ids, and
// the name and home folder of the user's password entry ("" when it has
// none).
struct Account {
  unsigned uid = 0;
  unsigned gid = 0;
  bool root = false;  // the superuser (Windows has none)
  std::string name;
  std::string home;
};
Account running_account();

// The folder of the running account's own settings for the named program:
// $XDG_CONFIG_HOME/NAME, else $HOME/.config/NAME (POSIX); %APPDATA%\NAME
// (Windows). "" when none of them is set.
std::string user_settings_folder(const std::string& name);

// The system's folder of settings for the named program (/etc/NAME), or ""
// where the system has none (Windows: every account keeps its own).
std::string system_settings_folder(const std::string& name);

// The host path that a path rooted at "/" stands for (an instance's
// unescaped node directory): on POSIX the path itself; on Windows the first
// name is the drive, as MSYS spells it ("/C/BBS/NODE1" is C:\BBS\NODE1).
// And back, for escaping.
std::string native_host_path(const std::string& rooted);
std::string rooted_host_path(const std::string& native);

// The name of an instance's file in a folder, and back ("" for a name that
// is no instance's): on POSIX the instance itself; Windows refuses a
// backslash in a file name, so there the escapes' backslashes are '%', a
// character the escaping never leaves plain.
std::string instance_file_name(const std::string& instance);
std::string instance_of_file_name(const std::string& file_name);

// Whether a host path stands for itself where the programs read a DOS path
// (POSIX: a path from "/"); on Windows a drive letter there is the BBS's.
bool host_path_reads_as_dos_path();

// Where the last separator of a host path is (std::string::npos for none).
size_t last_separator(const std::string& path);

// The home folder of the named account's password entry, "" when it has
// none.
std::string account_home(const std::string& name);

// Sets an environment variable for this process and the programs it starts;
// with keep, a variable already set is left as it is. 0, or the errno value.
int set_environment(const char* name, const char* value, bool keep = false);

// Reads a settings file that decides what runs, as ssh reads its own: the
// folder and the file (opened without following a link, and without waiting
// on a FIFO) must be owned by root or by the running account and writable by
// no one else, and the file must be a regular file of at most max_bytes.
// "" with the bytes in *text, or what is wrong.
std::string read_private_file(const std::string& path, size_t max_bytes, std::string* text);

// A program run as a child: standard output and standard error in one
// stream (at most the first max_output bytes kept).
struct ChildRun {
  int status = -1;   // exit status, or -1 when a signal ended it
  int signal = 0;
  std::string output;
};
// Runs the program at path (or, with search_path and a name without a
// slash, found on PATH) with argv (argv[0] included) and the current
// environment, its standard input from /dev/null, and waits for it. 0, or
// the errno value when it could not be started.
int run_child(const std::string& path, const std::vector<std::string>& argv, bool search_path,
              size_t max_output, ChildRun* run);

// true when the file at path exists and the account may run it.
bool is_executable(const std::string& path);

// Which file a host path names now (links followed), to tell a replaced
// file from one left alone; equal identities are the same file unchanged.
struct FileIdentity {
  bool exists = false;
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modified_ns = 0, changed_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};
FileIdentity file_identity(const std::string& path);

// Makes a file beside host_path (in its folder, named ".<name>.tobrax-check"
// and random characters) and removes it again. 0, or the errno value.
int probe_new_file_beside(const std::string& host_path);

// The process holding an flock on the file at path, as /proc/locks tells it:
// "process 1234 (TOBRAXM)", or "" when the system names none.
std::string lock_holder(const std::string& path);

// The operating system's text for an errno value.
std::string error_text(int error);

}  // namespace host
