// End to end: a BBS whose folders other accounts can write, as a reviewer
// would try it. Every case plants something (a link of one owner or another,
// a FIFO or a device in a file's place, control bytes in a caller's name or
// From text, a read-only bulletin) and runs the real TOBRAXM, TOBRAXS and,
// where the case reads a BBS file, tobrax-inspect lookup; each run must end,
// with its status and its message, and every file under drive C must keep
// its type, owner, mode and bytes, apart from the bulletin pair a run that
// succeeds writes, which must hold exactly the expected bytes and modes.
//
// The tests run as root: another account's link is made with lchown, and a
// run as another account goes through setpriv. A new file's mode at every
// step is read from strace's record of the run's system calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/site.h"
#include "tests/support/run_limited.h"
#include "tests/support/file_bytes.h"

#ifndef TOBRAX_INSPECT_PATH
#error "TOBRAX_INSPECT_PATH names the inspector under test"
#endif

namespace app_test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOther = 65534;  // an account that is neither root nor the folder's
constexpr uid_t kFolderOwner = 1000;
constexpr gid_t kBulletinGroup = 1234;
constexpr mode_t kTestUmask = 027;
constexpr auto kRunLimit = std::chrono::seconds(20);

const std::string kVictim = "ssh-ed25519 AAAAC3Nza the BBS account's key\n";
const std::string kOldPlain = old_heading() + old_entries(1, 2);
const std::string kOldTwin = "old twin, never read\r\n";

// ---------------------------------------------------------------------------
// What is on disk: every name under drive C, links not followed.

struct Seen {
  char type = '?';  // f file, d folder, l link, p FIFO, c device, ? other
  mode_t mode = 0;  // permission, set-id and sticky bits
  uid_t uid = 0;
  gid_t gid = 0;
  std::string bytes;  // a file's content, a link's text

  bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os) {
  *os << s.type << " " << std::oct << s.mode << std::dec << " " << s.uid << ":" << s.gid
      << " ";
  if (s.bytes.size() <= 200) {
    *os << testing::PrintToString(s.bytes);
  } else {
    *os << s.bytes.size() << " bytes, hash " << std::hash<std::string>{}(s.bytes);
  }
}

std::string file_bytes(const std::string& path) {
  return test_support::read_bytes_or<std::string>(path, "");
}

Seen seen_at(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) throw std::runtime_error("lstat " + path);
  Seen s;
  s.mode = info.st_mode & 07777;
  s.uid = info.st_uid;
  s.gid = info.st_gid;
  if (S_ISREG(info.st_mode)) {
    s.type = 'f';
    s.bytes = file_bytes(path);
  } else if (S_ISDIR(info.st_mode)) {
    s.type = 'd';
  } else if (S_ISLNK(info.st_mode)) {
    s.type = 'l';
    s.bytes = fs::read_symlink(path).string();
  } else if (S_ISFIFO(info.st_mode)) {
    s.type = 'p';
  } else if (S_ISCHR(info.st_mode)) {
    s.type = 'c';
  }
  return s;
}

// Names relative to drive C, with '/'. The mode word at offset 8 of an
// ISAM file's header is left out: opening a set may rewrite it.
std::map<std::string, Seen> snapshot(const Site& site) {
  std::map<std::string, Seen> all;
  for (const auto& e : fs::recursive_directory_iterator(site.drive_c())) {
    Seen s = seen_at(e.path().string());
    const std::string ending = e.path().extension().string();
    if (s.type == 'f' && (ending == ".DAT" || ending == ".IDX") && s.bytes.size() >= 10) {
      s.bytes.replace(8, 2, "mw");
    }
    all[e.path().lexically_relative(site.drive_c()).string()] = s;
  }
  return all;
}

// ---------------------------------------------------------------------------
// Planting.

void plant_link(const Site& site, const std::string& text, const std::string& name,
                uid_t owner) {
  const std::string path = site.host_path(name);
  fs::create_symlink(text, path);
  if (lchown(path.c_str(), owner, static_cast<gid_t>(-1)) != 0) {
    throw std::runtime_error("lchown " + path);
  }
}

void plant_fifo(const Site& site, const std::string& name) {
  const std::string path = site.host_path(name);
  if (::mkfifo(path.c_str(), 0666) != 0) throw std::runtime_error("mkfifo " + path);
}

// A file the machine does not let even root make here: a device node where
// the tests run in a user namespace of their own (cmake/qemu-run). The case
// is skipped, not failed.
struct CannotPlant : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A character device like /dev/null, made in place (root may).
void plant_device(const Site& site, const std::string& name) {
  const std::string path = site.host_path(name);
  if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    if (errno == EPERM) throw CannotPlant("no device node can be made here");
    throw std::runtime_error("mknod " + path);
  }
}

void replace_by_fifo(const Site& site, const std::string& name) {
  fs::remove(site.host_path(name));
  plant_fifo(site, name);
}

void set_mode(const Site& site, const std::string& name, mode_t mode) {
  if (chmod(site.host_path(name).c_str(), mode) != 0) throw std::runtime_error("chmod " + name);
}

void set_owner(const std::string& path, uid_t uid, gid_t gid) {
  if (lchown(path.c_str(), uid, gid) != 0) throw std::runtime_error("lchown " + path);
}

// Hands drive C and everything in it to the other account.
void give_site_to_other(const Site& site) {
  const fs::path root = fs::path(site.drive_c()).parent_path();
  fs::permissions(root, fs::perms(0755));
  set_owner(site.drive_c(), kOther, kOther);
  for (const auto& e : fs::recursive_directory_iterator(site.drive_c())) {
    set_owner(e.path().string(), kOther, kOther);
  }
}

void old_pair(const Site& site, const std::string& folder = "BBS") {
  site.write_file(folder + "\\BLT10", kOldPlain);
  site.write_file(folder + "\\BLT10G", kOldTwin);
}

// A folder others can write, as a shared web folder often is; it belongs to
// the folder owner's account, and the victim's file lies beside the BBS.
void shared_folders(const Site& site, mode_t mode) {
  site.make_directory("WWW");
  site.make_directory("HOME");
  site.write_file("HOME\\authorized_keys", kVictim);
  set_mode(site, "HOME\\authorized_keys", 0600);
  set_mode(site, "BBS", mode);
  set_mode(site, "WWW", mode);
  set_owner(site.host_path("BBS"), kFolderOwner, kFolderOwner);
  set_owner(site.host_path("WWW"), kFolderOwner, kFolderOwner);
}

// Drive C itself made writable by others, as a shared BBS folder is
// (its owner the folder owner's account), with the victim's file in it.
void shared_drive(const Site& site) {
  shared_folders(site, 0777);
  if (chmod(site.drive_c().c_str(), 0777) != 0) throw std::runtime_error("chmod C");
  set_owner(site.drive_c(), kFolderOwner, kFolderOwner);
}

// The other account's stand-in for a folder of the BBS: a folder of its own
// (or, with as_link, a link of its own to such a folder) under the BBS
// folder's name, whose node directory and data directory lead back to the
// real ones, and whose bulletin is a link to the victim's file. The real
// folder is renamed aside to aside.
void plant_folder_above(const Site& site, const std::string& name, const std::string& aside,
                        bool as_link) {
  fs::rename(site.host_path(name), site.host_path(aside));
  const std::string folder = as_link ? "EVIL" : name;
  site.make_directory(folder);
  plant_link(site, "../" + aside + "/NODE1", folder + "\\NODE1", kOther);
  plant_link(site, "../" + aside + "/DATA", folder + "\\DATA", kOther);
  plant_link(site, "../HOME/authorized_keys", folder + "\\BLT10", kOther);
  set_owner(site.host_path(folder), kOther, kOther);
  if (as_link) plant_link(site, "EVIL", name, kOther);
}

// ---------------------------------------------------------------------------
// The table.

enum class Runner { root, other_account, traced };
enum class Outcome { written, out_file_error, menu_config_error, bbs_config_error,
                     isam_open_error, nothing_to_do };

struct HostileCase {
  const char* label;
  std::function<void(const Site&)> arrange;  // after the standard site
  Outcome m;                                 // TOBRAXM's outcome
  Outcome s;                                 // TOBRAXS's
  std::string plain_file = "BBS/BLT10";      // where a new pair lands, links followed
  std::string twin_file = "BBS/BLT10G";
  std::string entry = john_smith_entry();
  std::string kept = {};                     // the old entries kept, as on disk
  gid_t new_gid = 0;                         // 0: the old file's group
  Runner runner = Runner::root;
  std::string caller = "JOHN SMITH";
  std::string data_dir = "C:\\BBS\\DATA";     // as QORBBS.CNF names it
  std::vector<tools::User> users = standard_users();
  // An ISAM open failure's "Error e, File f" in each build.
  std::pair<int, int> isam_m = {12, 0};
  std::pair<int, int> isam_s = {12, 0};
  std::vector<std::string> args = kStandardArgs;  // the node directory, the bulletin
  int inspect_status = -1;                   // -1: the inspector is not run
  std::string inspect_says = {};             // a line its report must hold
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.label; }

tools::User user(const char* first, const char* last, int32_t calls, const std::string& from) {
  tools::User u;
  u.first = first;
  u.last = last;
  u.calls = calls;
  u.from = from;
  return u;
}

std::vector<tools::User> with_user(const tools::User& u) {
  std::vector<tools::User> users = standard_users();
  users.push_back(u);
  return users;
}

const std::string kControlName = "EVE\x1b[2J\x1b]0;pwned\x07 NOIR\r\n\x7f\x8e\xc9\xcd\xbb";
const std::string kControlNameShown = "EVE?[2J?]0;pwned? NOIR???\x8e\xc9\xcd\xbb";
const std::string kControlFrom = "Reno\x1b[31m, NV\r\n FORGED LINE\a\x84";
const std::string kControlFromShown = "Reno?[31m, NV?? FORGED LINE?\x84";
const std::string kKeptWithControls = " OLD\x1b[5m CALLER \x8e                   Town 1 101\r\n";

const HostileCase kCases[] = {
    // Links in a folder that others can write.
    {.label = "OtherAccountsLinkInStickyFolder",
     .arrange =
         [](const Site& s) {
           shared_folders(s, 01777);
           plant_link(s, "../HOME/authorized_keys", "BBS\\BLT10", kOther);
           s.write_file("BBS\\BLT10G", kOldTwin);
         },
     .m = Outcome::out_file_error, .s = Outcome::out_file_error},
    {.label = "OtherAccountsLinkInPlainFolder",
     .arrange =
         [](const Site& s) {
           shared_folders(s, 0777);
           plant_link(s, "../HOME/authorized_keys", "BBS\\BLT10", kOther);
         },
     .m = Outcome::out_file_error, .s = Outcome::out_file_error},
    {.label = "OtherAccountsTwinLinkInGroupFolder",
     .arrange =
         [](const Site& s) {
           shared_folders(s, 0775);
           s.write_file("BBS\\BLT10", kOldPlain);
           plant_link(s, "../HOME/authorized_keys", "BBS\\BLT10G", kOther);
         },
     .m = Outcome::out_file_error, .s = Outcome::out_file_error},
    {.label = "OtherAccountsHopInAChain",
     .arrange =
         [](const Site& s) {
           shared_folders(s, 01777);
           old_pair(s, "WWW");
           plant_link(s, "../WWW/hop", "BBS\\BLT10", kFolderOwner);
           plant_link(s, "../HOME/authorized_keys", "WWW\\hop", kOther);
           plant_link(s, "../WWW/BLT10G", "BBS\\BLT10G", kFolderOwner);
         },
     .m = Outcome::out_file_error, .s = Outcome::out_file_error},
    {.label = "FolderOwnersLinksInStickyFolder",
     .arrange =
         [](const Site& s) {
           shared_folders(s, 01777);
           old_pair(s, "WWW");
           plant_link(s, "../WWW/BLT10", "BBS\\BLT10", kFolderOwner);
           plant_link(s, "../WWW/BLT10G", "BBS\\BLT10G", kFolderOwner);
         },
     .m = Outcome::written, .s = Outcome::written, .plain_file = "WWW/BLT10",
     .twin_file = "WWW/BLT10G", .kept = old_entries(1, 2)},
    {.label = "RunUsersLinksInPlainFolder",
     .arrange =
         [](const Site& s) {
           shared_folders(s, 0777);
           old_pair(s, "WWW");
           plant_link(s, "../WWW/BLT10", "BBS\\BLT10", 0);
           plant_link(s, "../WWW/BLT10G", "BBS\\BLT10G", 0);
         },
     .m = Outcome::written, .s = Outcome::written, .plain_file = "WWW/BLT10",
     .twin_file = "WWW/BLT10G", .kept = old_entries(1, 2)},
    // Nobody but its owner writes the folder: its links are the owner's own.
    {.label = "OtherAccountsLinkInClosedFolder",
     .arrange =
         [](const Site& s) {
           shared_folders(s, 0755);
           old_pair(s, "WWW");
           plant_link(s, "../WWW/BLT10", "BBS\\BLT10", kOther);
           plant_link(s, "../WWW/BLT10G", "BBS\\BLT10G", kOther);
         },
     .m = Outcome::written, .s = Outcome::written, .plain_file = "WWW/BLT10",
     .twin_file = "WWW/BLT10G", .kept = old_entries(1, 2)},
    // A folder of a path planted by another account, as a link or as a real
    // folder of its own: the rule holds at every folder, not only the last
    // name, and nothing in such a folder is used.
    {.label = "OtherAccountsLinkAsAFolderAbove",
     .arrange = [](const Site& s) { shared_drive(s); plant_folder_above(s, "BBS", "REAL", true); },
     .m = Outcome::bbs_config_error, .s = Outcome::bbs_config_error, .inspect_status = 2,
     .inspect_says = "stopped reading QORBBS.CNF: the open failed with error 13 (access denied)"},
    {.label = "OtherAccountsFolderAbove",
     .arrange = [](const Site& s) { shared_drive(s); plant_folder_above(s, "BBS", "REAL", false); },
     .m = Outcome::bbs_config_error, .s = Outcome::bbs_config_error, .inspect_status = 2,
     .inspect_says = "stopped reading QORBBS.CNF: the open failed with error 13 (access denied)"},
    // The bulletin in a folder of its own, which another account swapped
    // for a link to a folder of its own holding a link to the victim.
    {.label = "OtherAccountsLinkAsTheBulletinFolder",
     .arrange =
         [](const Site& s) {
           shared_folders(s, 02770);
           s.make_directory("EVIL");
           plant_link(s, "../HOME/authorized_keys", "EVIL\\BLT10", kOther);
           set_owner(s.host_path("EVIL"), kOther, kOther);
           plant_link(s, "../EVIL", "BBS\\BLT", kOther);
         },
     .m = Outcome::out_file_error, .s = Outcome::out_file_error,
     .args = {"C:\\BBS\\NODE1", "C:\\BBS\\BLT\\BLT10"}},
    {.label = "OtherAccountsFolderAsTheBulletinFolder",
     .arrange =
         [](const Site& s) {
           shared_folders(s, 02770);
           s.make_directory("BBS\\BLT");
           plant_link(s, "../../HOME/authorized_keys", "BBS\\BLT\\BLT10", kOther);
           set_owner(s.host_path("BBS\\BLT"), kOther, kOther);
         },
     .m = Outcome::out_file_error, .s = Outcome::out_file_error,
     .args = {"C:\\BBS\\NODE1", "C:\\BBS\\BLT\\BLT10"}},
    // The exact spelling is looked at first: another account's BBS beside
    // the real bbs is refused, not taken for it.
    {.label = "OtherAccountsLinkBesideTheFolderInAnotherCase",
     .arrange =
         [](const Site& s) {
           shared_drive(s);
           plant_folder_above(s, "BBS", "bbs", true);
         },
     .m = Outcome::bbs_config_error, .s = Outcome::bbs_config_error, .inspect_status = 2,
     .inspect_says = "stopped reading QORBBS.CNF: the open failed with error 13 (access denied)"},
    {.label = "OtherAccountsLinkAsTheNodeDirectory",
     .arrange =
         [](const Site& s) {
           shared_folders(s, 02770);
           fs::rename(s.host_path("BBS\\NODE1"), s.host_path("HOME\\NODE1"));
           plant_link(s, "../HOME/NODE1", "BBS\\NODE1", kOther);
         },
     .m = Outcome::bbs_config_error, .s = Outcome::bbs_config_error, .inspect_status = 2,
     .inspect_says = "stopped reading QORBBS.CNF: the open failed with error 13 (access denied)"},
    {.label = "OtherAccountsDataDirectory",
     .arrange =
         [](const Site& s) {
           shared_folders(s, 02770);
           for (const auto& e : fs::recursive_directory_iterator(s.host_path("BBS\\DATA"))) {
             set_owner(e.path().string(), kOther, kOther);
           }
           set_owner(s.host_path("BBS\\DATA"), kOther, kOther);
         },
     .m = Outcome::isam_open_error, .s = Outcome::isam_open_error, .isam_m = {12, 0},
     .isam_s = {12, 0}, .inspect_status = 2},
    // The folder owner's own link and folder in the shared drive are the
    // BBS's.
    {.label = "FolderOwnersLinkAsAFolderAbove",
     .arrange =
         [](const Site& s) {
           shared_drive(s);
           fs::rename(s.host_path("BBS"), s.host_path("REAL"));
           plant_link(s, "REAL", "BBS", kFolderOwner);
         },
     .m = Outcome::written, .s = Outcome::written, .plain_file = "REAL/BLT10",
     .twin_file = "REAL/BLT10G", .inspect_status = 0},
    {.label = "FolderOwnersFolderInASharedDrive",
     .arrange = [](const Site& s) { shared_drive(s); },
     .m = Outcome::written, .s = Outcome::written, .inspect_status = 0},
    // The lock file: never through a link, only a regular file, only ours.
    {.label = "LockFileLinkToMissingFile",
     .arrange =
         [](const Site& s) {
           shared_folders(s, 01777);
           old_pair(s);
           plant_link(s, "../HOME/created_by_the_run", "BBS\\.BLT10.tobrax-lock", kOther);
         },
     .m = Outcome::out_file_error, .s = Outcome::out_file_error},
    {.label = "LockFileLinkOfTheRunUser",
     .arrange =
         [](const Site& s) {
           shared_folders(s, 0755);
           old_pair(s);
           plant_link(s, "../HOME/authorized_keys", "BBS\\.BLT10.tobrax-lock", 0);
         },
     .m = Outcome::out_file_error, .s = Outcome::out_file_error},
    {.label = "LockFileOfAnotherAccount",
     .arrange =
         [](const Site& s) {
           shared_folders(s, 01777);
           old_pair(s);
           s.write_file("BBS\\.BLT10.tobrax-lock", "");
           set_owner(s.host_path("BBS\\.BLT10.tobrax-lock"), kOther, kOther);
         },
     .m = Outcome::out_file_error, .s = Outcome::out_file_error},
    // Another account's lock file is looked at with its folder: the folder's
    // owner is trusted, and nobody else, whoever may write the folder.
    {.label = "LockFileOfTheFolderOwner",
     .arrange =
         [](const Site& s) {
           shared_folders(s, 01777);
           old_pair(s);
           s.write_file("BBS\\.BLT10.tobrax-lock", "");
           set_owner(s.host_path("BBS\\.BLT10.tobrax-lock"), kFolderOwner, kFolderOwner);
         },
     .m = Outcome::written, .s = Outcome::written, .kept = old_entries(1, 2)},
    {.label = "LockFileOfAnotherAccountInClosedFolder",
     .arrange =
         [](const Site& s) {
           shared_folders(s, 0755);
           old_pair(s);
           s.write_file("BBS\\.BLT10.tobrax-lock", "");
           set_owner(s.host_path("BBS\\.BLT10.tobrax-lock"), kOther, kOther);
         },
     .m = Outcome::out_file_error, .s = Outcome::out_file_error},
    // Earlier runs made it open to everyone: it is closed to other accounts.
    {.label = "LockFileOpenToEveryone",
     .arrange =
         [](const Site& s) {
           old_pair(s);
           s.write_file("BBS\\.BLT10.tobrax-lock", "");
           set_mode(s, "BBS\\.BLT10.tobrax-lock", 0666);
         },
     .m = Outcome::written, .s = Outcome::written, .kept = old_entries(1, 2)},
    {.label = "LockFileIsAFifo",
     .arrange =
         [](const Site& s) {
           old_pair(s);
           plant_fifo(s, "BBS\\.BLT10.tobrax-lock");
         },
     .m = Outcome::out_file_error, .s = Outcome::out_file_error},
    // FIFOs and devices in each file's place.
    {.label = "PlainBulletinIsAFifo",
     .arrange =
         [](const Site& s) {
           plant_fifo(s, "BBS\\BLT10");
           s.write_file("BBS\\BLT10G", kOldTwin);
         },
     .m = Outcome::out_file_error, .s = Outcome::out_file_error},
    {.label = "TwinIsAFifo",
     .arrange =
         [](const Site& s) {
           s.write_file("BBS\\BLT10", kOldPlain);
           plant_fifo(s, "BBS\\BLT10G");
         },
     .m = Outcome::out_file_error, .s = Outcome::out_file_error},
    {.label = "PlainBulletinIsADevice",
     .arrange =
         [](const Site& s) {
           plant_device(s, "BBS\\BLT10");
           s.write_file("BBS\\BLT10G", kOldTwin);
         },
     .m = Outcome::out_file_error, .s = Outcome::out_file_error},
    {.label = "MenuConfigIsAFifo",
     .arrange = [](const Site& s) { replace_by_fifo(s, "BBS\\NODE1\\QORMENU.CNF"); },
     .m = Outcome::menu_config_error, .s = Outcome::menu_config_error,
     .inspect_status = 2,
     .inspect_says = "stopped reading QORMENU.CNF: the open failed with error 13 (access denied)"},
    // A node folder others can write: its records are read through a link
    // only when the link is the run user's or the folder owner's.
    {.label = "OtherAccountsLinkAsMenuConfig",
     .arrange =
         [](const Site& s) {
           shared_folders(s, 01777);
           set_mode(s, "BBS\\NODE1", 01777);
           set_owner(s.host_path("BBS\\NODE1"), kFolderOwner, kFolderOwner);
           s.remove("BBS\\NODE1\\QORMENU.CNF");
           plant_link(s, "../../HOME/authorized_keys", "BBS\\NODE1\\QORMENU.CNF", kOther);
         },
     .m = Outcome::menu_config_error, .s = Outcome::menu_config_error, .inspect_status = 2,
     .inspect_says = "stopped reading QORMENU.CNF: the open failed with error 13 (access denied)"},
    {.label = "FolderOwnersLinkAsMenuConfig",
     .arrange =
         [](const Site& s) {
           shared_folders(s, 01777);
           set_mode(s, "BBS\\NODE1", 01777);
           set_owner(s.host_path("BBS\\NODE1"), kFolderOwner, kFolderOwner);
           fs::rename(s.host_path("BBS\\NODE1\\QORMENU.CNF"), s.host_path("HOME\\QORMENU.CNF"));
           plant_link(s, "../../HOME/QORMENU.CNF", "BBS\\NODE1\\QORMENU.CNF", kFolderOwner);
         },
     .m = Outcome::written, .s = Outcome::written, .inspect_status = 0},
    {.label = "BbsConfigIsADevice",
     .arrange =
         [](const Site& s) {
           s.remove("BBS\\NODE1\\QORBBS.CNF");
           plant_device(s, "BBS\\NODE1\\QORBBS.CNF");
         },
     .m = Outcome::bbs_config_error, .s = Outcome::bbs_config_error, .inspect_status = 2,
     .inspect_says = "stopped reading QORBBS.CNF: the open failed with error 13 (access denied)"},
    {.label = "UserDataFileIsAFifo",
     .arrange = [](const Site& s) { replace_by_fifo(s, "BBS\\DATA\\USERS.DAT"); },
     .m = Outcome::isam_open_error, .s = Outcome::isam_open_error, .isam_m = {12, 1},
     .inspect_status = 2},
    {.label = "UserIndexFileIsAFifo",
     .arrange = [](const Site& s) { replace_by_fifo(s, "BBS\\DATA\\USERS.IDX"); },
     .m = Outcome::isam_open_error, .s = Outcome::isam_open_error, .isam_m = {12, 2},
     .isam_s = {12, 1}, .inspect_status = 2},
    // Only TOBRAXM opens the lock file set.
    {.label = "LockSetIsAFifo",
     .arrange = [](const Site& s) { replace_by_fifo(s, "BBS\\DATA\\DUMMYLOK.DAT"); },
     .m = Outcome::isam_open_error, .s = Outcome::written, .inspect_status = 2},
    // Control bytes: shown as "?" in the new entry, kept lines as they were.
    {.label = "ControlBytesInTheName",
     .arrange = [](const Site& s) { s.write_file("BBS\\BLT10", old_heading() + kKeptWithControls); },
     .m = Outcome::written, .s = Outcome::written,
     .entry = entry_line(kControlNameShown, "", 0), .kept = kKeptWithControls,
     .caller = kControlName},
    {.label = "ControlBytesInFrom",
     .arrange = [](const Site&) {},
     .m = Outcome::written, .s = Outcome::written,
     .entry = entry_line("MALLORY CTRL", kControlFromShown, 7), .caller = "MALLORY CTRL",
     .users = with_user(user("MALLORY", "CTRL", 7, kControlFrom))},
    // The caller heads the list as an earlier run wrote the name.
    // The inspector shows file names made from the data directory escaped.
    {.label = "ControlBytesInTheDataDirectory",
     .arrange = [](const Site&) {},
     .m = Outcome::isam_open_error, .s = Outcome::isam_open_error,
     .data_dir = "C:\\BBS\\DATA\x1b[2J\x1b]0;x\a", .isam_m = {0, 0}, .inspect_status = 2,
     .inspect_says = "C:\\BBS\\DATA\\x1b[2J\\x1b]0;x\\x07\\USERS.DAT"},
    {.label = "ControlNameAlreadyOnTop",
     .arrange =
         [](const Site& s) {
           s.write_file("BBS\\BLT10", old_heading() + entry_line(kControlNameShown, "", 0));
           s.write_file("BBS\\BLT10G", kOldTwin);
         },
     .m = Outcome::nothing_to_do, .s = Outcome::nothing_to_do, .caller = kControlName},
    // A bulletin made read-only stays as it is, as an in-place write would.
    {.label = "ReadOnlyPlainBulletin",
     .arrange =
         [](const Site& s) {
           old_pair(s);
           set_mode(s, "BBS\\BLT10", 0444);
           give_site_to_other(s);
         },
     .m = Outcome::out_file_error, .s = Outcome::out_file_error,
     .runner = Runner::other_account},
    {.label = "ReadOnlyTwin",
     .arrange =
         [](const Site& s) {
           old_pair(s);
           set_mode(s, "BBS\\BLT10G", 0444);
           give_site_to_other(s);
         },
     .m = Outcome::out_file_error, .s = Outcome::out_file_error,
     .runner = Runner::other_account},
    // With the caller on top nothing is written, so nothing is refused.
    {.label = "ReadOnlyPairWithTheCallerOnTop",
     .arrange =
         [](const Site& s) {
           s.write_file("BBS\\BLT10", old_heading() + john_smith_entry());
           s.write_file("BBS\\BLT10G", kOldTwin);
           set_mode(s, "BBS\\BLT10", 0444);
           set_mode(s, "BBS\\BLT10G", 0444);
           give_site_to_other(s);
         },
     .m = Outcome::nothing_to_do, .s = Outcome::nothing_to_do,
     .runner = Runner::other_account},
    {.label = "WritableBulletinsOfTheOtherAccount",
     .arrange =
         [](const Site& s) {
           old_pair(s);
           set_mode(s, "BBS\\BLT10", 0640);
           set_mode(s, "BBS\\BLT10G", 0604);
           give_site_to_other(s);
         },
     .m = Outcome::written, .s = Outcome::written, .kept = old_entries(1, 2),
     .new_gid = kOther, .runner = Runner::other_account},
    // The new files' modes at every step.
    {.label = "NewFilesTakeOwnerThenMode",
     .arrange =
         [](const Site& s) {
           old_pair(s);
           set_mode(s, "BBS\\BLT10", 0640);
           set_mode(s, "BBS\\BLT10G", 0620);
           set_owner(s.host_path("BBS\\BLT10"), 0, kBulletinGroup);
           set_owner(s.host_path("BBS\\BLT10G"), 0, kBulletinGroup);
         },
     .m = Outcome::written, .s = Outcome::written, .kept = old_entries(1, 2),
     .new_gid = kBulletinGroup, .runner = Runner::traced},
    {.label = "NewFilesDropSetIdStickyAndExecute",
     .arrange =
         [](const Site& s) {
           old_pair(s);
           set_mode(s, "BBS\\BLT10", 07777);
           set_mode(s, "BBS\\BLT10G", 06751);
         },
     .m = Outcome::written, .s = Outcome::written, .kept = old_entries(1, 2),
     .runner = Runner::traced},
    {.label = "NewFilesWithNoOldFiles",
     .arrange = [](const Site&) {},
     .m = Outcome::written, .s = Outcome::written, .runner = Runner::traced},
};

// ---------------------------------------------------------------------------
// Running.

std::string strace_path() { return TOBRAX_STRACE; }

test_support::LimitedRun run_case(const Site& site, const HostileCase& c, const Build& build,
                                  const std::string& trace_file) {
  std::vector<std::string> args = c.args;
  std::string program = build.program;
  std::vector<std::string> before;
  if (c.runner == Runner::other_account) {
    before = {"--reuid=" + std::to_string(kOther), "--regid=" + std::to_string(kOther),
              "--clear-groups", program};
    program = TOBRAX_SETPRIV;
  } else if (c.runner == Runner::traced) {
    // The leak check of a sanitized build cannot run under a tracer.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asan_options = std::string(asan != nullptr ? asan : "") +
                                     (asan != nullptr ? ":" : "") + "detect_leaks=0";
    before = {"-f", "-o", trace_file, "-E", "ASAN_OPTIONS=" + asan_options,
              "-e", "trace=openat,pwrite64,write,fchown,fchmod", program};
    program = strace_path();
  }
  args.insert(args.begin(), before.begin(), before.end());
  return test_support::run_limited(program, args,
                                   {"TOBRAX_DRIVE_*", "TOBRAX_DRIVE_C=" + site.drive_c()},
                                   site.drive_c(), kRunLimit);
}

std::string message_of(Outcome o, const Build& build) {
  switch (o) {
    case Outcome::written:
    case Outcome::nothing_to_do: return banner(build);
    case Outcome::out_file_error: return banner(build) + out_file_error();
    case Outcome::menu_config_error:
      return banner(build) + "\n\n\aUnable to Open QORMENU.CNF\n\n";
    case Outcome::bbs_config_error:
      return banner(build) + "\n\n\aUnable to Open QORBBS.CNF\n\n";
    case Outcome::isam_open_error: return "";
  }
  return "";
}

int status_of(Outcome o) {
  switch (o) {
    case Outcome::written:
    case Outcome::nothing_to_do: return 0;
    case Outcome::out_file_error: return 255;
    case Outcome::menu_config_error:
    case Outcome::bbs_config_error: return 13;
    case Outcome::isam_open_error: return 1;
  }
  return -1;
}

// The system calls the run made on each new file of ours, in order, as
// "create 0600", "write", "chown 0:1234", "chmod 0640" (writes in a row
// counted once).
std::map<std::string, std::vector<std::string>> steps_on_new_files(const std::string& trace) {
  static const std::regex kCreate(
      R"re(openat\((?:AT_FDCWD|\d+), "([^"]*\.tobrax-[a-z0-9]{6})", [^,]*O_CREAT[^,]*, (0[0-7]+)\) = (\d+))re");
  static const std::regex kOnFd(R"re((pwrite64|write|fchown|fchmod)\((\d+), ?(.*)\) += )re");
  std::map<std::string, std::vector<std::string>> steps;
  std::map<std::string, std::string> file_of_fd;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, kCreate)) {
      const std::string name = fs::path(m[1].str()).filename().string();
      const std::string file = name.substr(1, name.find(".tobrax-") - 1);
      file_of_fd[m[3].str()] = file;
      steps[file].push_back("create " + m[2].str());
    } else if (std::regex_search(line, m, kOnFd) && file_of_fd.count(m[2].str()) != 0) {
      std::vector<std::string>& list = steps[file_of_fd[m[2].str()]];
      const std::string call = m[1].str();
      if (call == "fchown") {
        std::string ids = m[3].str();
        ids.erase(std::remove(ids.begin(), ids.end(), ' '), ids.end());
        std::replace(ids.begin(), ids.end(), ',', ':');
        list.push_back("chown " + ids);
      } else if (call == "fchmod") {
        list.push_back("chmod " + m[3].str());
      } else if (list.empty() || list.back() != "write") {
        list.push_back("write");
      }
    }
  }
  return steps;
}

std::string octal(mode_t mode) {
  std::ostringstream text;
  text << "0" << std::oct << mode;
  return text.str();
}

class HostileFilesTest : public testing::TestWithParam<std::tuple<HostileCase, Build>> {};

TEST_P(HostileFilesTest, EachRunEndsAsTheTableSaysAndTouchesNothingElse) {
  const auto& [c, build] = GetParam();
  const Outcome outcome = build.multi_node ? c.m : c.s;
  if (geteuid() != 0) GTEST_SKIP() << "plants other accounts' files: needs root, as in CI";
  if (c.runner == Runner::traced && strace_path().empty()) GTEST_SKIP() << "no strace";
  if (c.runner == Runner::other_account && std::string(TOBRAX_SETPRIV).empty()) {
    GTEST_SKIP() << "no setpriv";
  }
  const mode_t old_umask = umask(kTestUmask);
  Site site;
  site.write_node_configs("USERS", c.data_dir, c.caller);
  site.build_user_set("USERS", c.users);
  ASSERT_EQ(tools::build_lock_set(site.host_path("BBS\\DATA")), "");
  try {
    c.arrange(site);
  } catch (const CannotPlant& e) {
    umask(old_umask);
    GTEST_SKIP() << e.what();
  }
  std::map<std::string, Seen> before = snapshot(site);
  const std::string trace_file = fs::path(site.drive_c()).parent_path().string() + "/trace";
  const std::string day_before = today();
  const test_support::LimitedRun r = run_case(site, c, build, trace_file);
  const std::string day_after = today();
  umask(old_umask);

  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_status, status_of(outcome)) << r.out << r.err;
  if (outcome == Outcome::isam_open_error) {
    const auto [error, file] = build.multi_node ? c.isam_m : c.isam_s;
    EXPECT_EQ(r.out, banner(build) + open_failure(error, file));
  } else {
    EXPECT_EQ(r.out, message_of(outcome, build));
  }

  std::map<std::string, Seen> after = snapshot(site);
  // A lock file of the run's user keeps only its owner's and group's bits.
  for (auto& [name, was] : before) {
    if (expected::is_lock_file(fs::path(name).filename()) && was.type == 'f' && was.uid == 0) {
      was.mode &= 0660;
    }
  }
  // A lock file the run made: a regular file of its own, for the folder's
  // owner and group only.
  for (auto it = after.begin(); it != after.end();) {
    if (before.count(it->first) == 0 && expected::is_lock_file(fs::path(it->first).filename())) {
      EXPECT_EQ(it->second.type, 'f') << it->first;
      EXPECT_EQ(it->second.mode, 0660 & ~kTestUmask) << it->first;
      it = after.erase(it);
    } else {
      ++it;
    }
  }
  if (outcome == Outcome::written) {
    for (const std::string& file : {c.plain_file, c.twin_file}) {
      ASSERT_EQ(after.count(file), 1u) << file;
      const Seen& was = before.count(file) != 0 ? before[file] : Seen{};
      // The old file's read and write bits; with none, 0666 less the umask.
      const mode_t mode = before.count(file) != 0 ? (was.mode & 0666) : (0666 & ~kTestUmask);
      EXPECT_EQ(octal(after[file].mode), octal(mode)) << file;
      EXPECT_EQ(after[file].gid, before.count(file) != 0 ? was.gid : after[file].gid) << file;
      if (c.new_gid != 0) {
        EXPECT_EQ(after[file].gid, c.new_gid) << file;
      }
      EXPECT_EQ(after[file].type, 'f') << file;
    }
    const std::string plain = after[c.plain_file].bytes;
    const std::string date =
        plain == plain_bulletin(day_after, c.entry, c.kept) ? day_after : day_before;
    EXPECT_EQ(plain, plain_bulletin(date, c.entry, c.kept));
    EXPECT_EQ(after[c.twin_file].bytes, ansi_bulletin(date, c.entry, c.kept));
    before[c.plain_file] = after[c.plain_file];
    before[c.twin_file] = after[c.twin_file];
  }
  EXPECT_EQ(after, before);

  if (c.runner == Runner::traced && outcome == Outcome::written) {
    const auto steps = steps_on_new_files(file_bytes(trace_file));
    for (const std::string& file : {c.plain_file, c.twin_file}) {
      const std::string name = fs::path(file).filename();
      std::vector<std::string> expected_steps = {"create 0600", "write"};
      if (after[file].gid != 0) {
        expected_steps.push_back("chown 0:" + std::to_string(after[file].gid));
      }
      expected_steps.push_back("chmod " + octal(after[file].mode));
      ASSERT_EQ(steps.count(name), 1u) << name;
      EXPECT_EQ(steps.at(name), expected_steps) << name;
    }
  }

  if (c.inspect_status >= 0) {
    std::vector<std::string> args = {"lookup", kStandardArgs[0]};
    if (!build.multi_node) args.push_back("--single");
    const test_support::LimitedRun i = test_support::run_limited(
        TOBRAX_INSPECT_PATH, args, {"TOBRAX_DRIVE_*", "TOBRAX_DRIVE_C=" + site.drive_c()},
        site.drive_c(), kRunLimit);
    ASSERT_FALSE(i.timed_out);
    for (const char byte : i.out) {
      EXPECT_TRUE(byte == '\n' || static_cast<unsigned char>(byte) >= 0x20) << i.out;
    }
    EXPECT_EQ(i.exit_status, outcome == Outcome::written ? 0 : c.inspect_status) << i.out << i.err;
    if (!c.inspect_says.empty()) {
      EXPECT_NE(i.out.find(c.inspect_says), std::string::npos) << i.out;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileFilesTest,
    testing::Combine(testing::ValuesIn(kCases), testing::ValuesIn(kBuilds)),
    [](const auto& named) {
      return std::string(std::get<0>(named.param).label) + "_" + std::get<1>(named.param).label;
    });

}  // namespace
}  // namespace app_test
