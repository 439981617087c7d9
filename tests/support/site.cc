/*
 * Lays out a BBS under a scratch drive C, runs one of the two executables on it, and supplies the
 * text that a run should print or write. The constructor makes the node and data folders, so they
 * exist before build_standard or the single writers fill them. File methods take DOS names and go
 * through host_path, while the run methods hand the same drive directory and root to run_program.
 */
#include "tests/support/site.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "tests/support/file_bytes.h"
#include "tests/support/scratch_dir.h"

namespace app_test {

namespace fs = std::filesystem;

const Build kTobraxM{"M", TOBRAXM_PATH, 'M', true};
const Build kTobraxS{"S", TOBRAXS_PATH, 'S', false};

namespace {

// TOBRAX_TEST_PROGRAMS names a folder whose TOBRAXM and TOBRAXS are run
// instead of this build's (the programs of an unpacked package, say).
std::string program_path(const Build& build) {
  // An unset or empty variable means the compiled-in path. With the folder set to /opt/x, the
  // multi-node build runs /opt/x/TOBRAXM and the other /opt/x/TOBRAXS.
  const char* folder = std::getenv("TOBRAX_TEST_PROGRAMS");
  if (folder == nullptr || folder[0] == '\0') return build.program;
  return std::string(folder) + (build.multi_node ? "/TOBRAXM" : "/TOBRAXS");
}

}  // namespace

// The list gathers edge cases: a last name that begins another one, a blank last name, a negative
// call count and the largest 32-bit one, 15-character names, percent signs that a printf format
// would expand, an empty town and a deleted user. The order matters, since it fixes each user's
// record position.
std::vector<tools::User> standard_users() {
  std::vector<tools::User> users;
  // The returned pointer goes into the vector and may dangle after the next push_back, so use it
  // at once, as the deleted user does.
  auto add = [&users](const char* first, const char* last, const char* handle,
                      int16_t level, int32_t calls, const char* from) {
    tools::User u;
    u.first = first;
    u.last = last;
    u.handle = handle;
    u.level = level;
    u.calls = calls;
    u.from = from;
    users.push_back(u);
    return &users.back();
  };
  add("JOHN", "SMITH", "JSMITH", 10, 42, "Springfield, IL");
  add("JOHN", "SMITHSON", "JSON", 10, 5, "Smithville, TN");
  add("MARY", "VAN DYKE", "MVD", 20, 7, "Hoboken, NJ");
  add("SYSOP", "", "SYSOP", 255, 1234, "The Board Room");
  add("ANN", "LEE", "ANNL", 10, -3, "100% Pure %s%n");
  add("ABCDEFGHIJKLMNO", "UVWXYZABCDEFGHI", "ALPHABET", 5, 2147483647,
      "Long Name Valley");
  add("BOB", "JONES", "BJ", 30, 0, "");
  add("KIM", "PARK", "KIMP", 10, 77, "Seoul");
  add("DEAD", "BEEF", "DB", 5, 99, "Gone Away")->deleted = true;
  add("ZED", "ZULU", "ZZ", 1, 3, "Zanzibar");
  return users;
}

Site::Site() : BbsOnDisk({.prefix = "tobrax-e2e"}) {
  make_folder("BBS\\NODE1");
  make_folder("BBS\\DATA");
}

void Site::build_standard(const std::string& caller) {
  write_node_configs("USERS", "C:\\BBS\\DATA", caller);
  build_user_set("USERS", standard_users());
  lock_set("BBS\\DATA");
}

void Site::write_node_configs(const std::string& user_file_name,
                              const std::string& data_directory,
                              const std::string& caller) {
  node_configs("BBS\\NODE1", user_file_name, data_directory, caller);
}

void Site::build_user_set(const std::string& base_name,
                          const std::vector<tools::User>& users,
                          const tools::UsersetOptions& options) {
  user_set("BBS\\DATA\\" + base_name, users, options);
}

void Site::write_file(const std::string& dos_name, const std::string& bytes) const {
  test_support::write_bytes(host_path(dos_name), bytes);
}

// A file that cannot be read yields the text <missing>, which shows up plainly in a failed
// comparison.
std::string Site::read_file(const std::string& dos_name) const {
  return test_support::read_bytes_or<std::string>(host_path(dos_name), "<missing>");
}

bool Site::exists(const std::string& dos_name) const {
  return fs::exists(host_path(dos_name));
}

// fs::remove returns false when nothing was there, and that becomes an exception so that a
// mistyped name cannot pass unnoticed.
void Site::remove(const std::string& dos_name) const {
  if (!fs::remove(host_path(dos_name))) {
    throw std::runtime_error("nothing to remove: " + dos_name);
  }
}

void Site::make_directory(const std::string& dos_name) const { make_folder(dos_name); }

void Site::patch(const std::string& dos_name, size_t offset,
                 const std::string& bytes) const {
  // Opening for both input and output keeps the existing bytes; output alone would truncate the
  // file. A missing file leaves the stream failed, the seek and write then do nothing, and the one
  // check below catches it.
  std::fstream file(host_path(dos_name), std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) {
    throw std::runtime_error("cannot patch " + dos_name);
  }
}

std::vector<std::string> Site::list(const std::string& dos_name) const {
  return listing(dos_name);
}

RunResult Site::run(const Build& build, const std::vector<std::string>& args,
                    const std::vector<std::string>& extra_env) const {
  return run_program(program_path(build), args, drive_c(), root(), extra_env);
}

// The wrapper's first element is the program to run, so it must not be empty. A wrapper of {W, -a}
// becomes: W -a, the build's path, then the node directory and bulletin path.
RunResult Site::run_under(const std::vector<std::string>& wrapper, const Build& build) const {
  std::vector<std::string> args(wrapper.begin() + 1, wrapper.end());
  args.push_back(program_path(build));
  args.insert(args.end(), kStandardArgs.begin(), kStandardArgs.end());
  return run_program(wrapper.front(), args, drive_c(), root());
}

// ---------------------------------------------------------------------------

std::string banner(const Build& build) {
  return std::string("\nTOBRAX v6.0/") + build.letter +
         " - QOR \"Last 10 Callers\" Bulletin Generator\n";
}

std::string usage(const Build& build) {
  std::string command = build.multi_node
                            ? "          TOBRAXM <[NODE path]> <[path]Fname>\n\n"
                            : "          TOBRAXS <[QOR path]> <[path]Fname>\n\n";
  return "\a Usage:\n" + command +
         " TOBRAX should be executed with two arguments as shown above.\n\n"
         " The first argument must be the directory where TOBRAX will find "
         "QORBBS.CNF\n"
         " for the current node.  DO NOT include \"QORBBS.CNF\" in this path.\n\n"
         " The second argument is the full path to the output file for TOBRAX.\n\n";
}

// Repeats the first user of standard_users; change the town or the 42 calls in both places.
std::string john_smith_entry() {
  return entry_line("JOHN SMITH", "Springfield, IL", 42);
}

std::string old_heading() {
  return plain_bulletin("01/02/99", "", "");
}

std::string old_entry(int k) {
  char text[80];
  // Both numbers are left-aligned in fixed columns, and the call count is 100 + k, so entry 3 ends
  // in 103. Even an 11-character count makes 73 characters, which fit the buffer.
  std::snprintf(text, sizeof text, " OLD CALLER %-21d Town %-20d %d\r\n", k, k,
                100 + k);
  return text;
}

// Both ends are included, so 1 to 3 gives three lines; from greater than to gives an empty string.
std::string old_entries(int from, int to) {
  std::string text;
  for (int k = from; k <= to; ++k) {
    text += old_entry(k);
  }
  return text;
}

}  // namespace app_test
