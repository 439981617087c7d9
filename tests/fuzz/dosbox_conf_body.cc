/*
 * Writes the input to the scratch directory as a configuration file, points the environment at it
 * and makes the drive map start afresh. The load status must then agree with the input's size, and
 * the letters A to Z are checked one by one, each mapped folder for its form and each unmapped
 * letter for its explanation. The first complaint ends the run and is returned as text. The
 * environment has to be set before the map is reset and queried, or the answers could belong to an
 * earlier input.
 */
#include "tests/fuzz/dosbox_conf_body.h"

#include <cstring>
#include <span>

#include "host/dos_path.h"
#include "host/drive_map.h"
#include "tests/fuzz/scratch_files.h"
#include "tests/support/os_env.h"

namespace fuzz {

namespace {

// A mapped folder is an absolute path that fits a host path, without a
// trailing slash unless it is a root ("/", "C:/").
std::string check_folder(char letter, const char* folder) {
  const size_t n = std::strlen(folder);
  const std::string drive = std::string("drive ") + letter + ": ";
  if (n == 0) return drive + "mapped to an empty folder";
  // A folder of exactly kHostPathSize characters is already too long, since the terminator needs a
  // place too.
  if (n >= host::kHostPathSize) return drive + "folder longer than a host path";
  const bool absolute = folder[0] == '/' ||
                        (n > 2 && folder[1] == ':' && (folder[2] == '/' || folder[2] == '\\'));
  if (!absolute) return drive + "folder not absolute: " + folder;
  // "/a/" also has three characters, but its second is not a colon, so its closing slash is
  // reported.
  const bool root = n == 1 || (n == 3 && folder[1] == ':');  // "/", "C:/"
  if (!root && folder[n - 1] == '/') return drive + "folder ends with a slash";
  return "";
}

// The map and the description must tell the same story: a folder exists exactly when a source is
// named, and both give the same path.
std::string check_drive(char letter) {
  const host::DriveDescription d = host::describe_drive(letter);
  const char* folder = host::drive_folder(letter);
  const bool mapped = d.source != host::DriveSource::none;
  if (mapped != (folder != nullptr)) return std::string("drive ") + letter + ": map and description disagree";
  if (mapped && std::strcmp(folder, d.folder) != 0) return std::string("drive ") + letter + ": two folders";
  if (mapped) return check_folder(letter, folder);
  char text[512];
  const bool told = host::drive_problem_text(letter, text, sizeof text);
  if (told != (d.problem != host::DriveProblem::none)) return std::string("drive ") + letter + ": problem not told";
  if (std::strlen(text) >= sizeof text) return std::string("drive ") + letter + ": text overran";
  return "";
}

}  // namespace

std::string map_drives_from(const uint8_t* data, size_t size) {
  const std::string path = scratch_dir() + "/dosbox.conf";
  if (!write_bytes(path, std::span<const uint8_t>(data, size))) return "";
  for (char c = 'A'; c <= 'Z'; ++c) {
    char variable[] = "TOBRAX_DRIVE_?";
    // The array's last element is the terminator, so the "?" sits at sizeof - 2, index 13 of 15.
    variable[sizeof variable - 2] = c;
    test_support::unset_env(variable);
  }
  test_support::set_env("HOME", "/home/sysop");
  test_support::set_env("TOBRAX_DOSBOX_CONF", path);
  host::drive_map_forget();
  const host::DosboxConfStatus conf = host::dosbox_conf_status();
  // An input of exactly kDosboxConfMaxBytes must still be read; one byte more must be refused.
  if (size > host::kDosboxConfMaxBytes) {
    if (conf.state != host::DosboxConfState::unreadable) return "a file above the bound was read";
  } else if (conf.state != host::DosboxConfState::read) {
    return std::string("a file within the bound was not read: ") + conf.detail;
  }
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (std::string e = check_drive(letter); !e.empty()) return e;
  }
  return "";
}

}  // namespace fuzz
