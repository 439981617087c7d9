// tobrax-run: runs TOBRAXM (or TOBRAXS) for one node of a BBS, as the
// systemd unit tobrax@.service does after every call. The node is named by
// the unit's instance, the node directory escaped with systemd-escape
// --path; the bulletin, the drive map and the program come from
// /etc/tobrax/<instance>.conf. Everything is checked before the program
// runs, and every problem is told on standard error; nothing is written.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/dos_path.h"
#include "host/drive_map.h"
#include "host/host_file.h"
#include "host/launch.h"
#include "tools/terminal_text.h"

namespace {

namespace fs = std::filesystem;

// Exit statuses of the launcher itself (sysexits.h): once the program runs,
// its own status is the unit's.
constexpr int kUsage = 64;
constexpr int kNoNode = 66;
constexpr int kCannotRun = 71;
constexpr int kBadConfig = 78;

constexpr const char* kUsageText =
    "usage: tobrax-run [--check] [--config-dir DIR] INSTANCE\n"
    "  INSTANCE  the node directory, escaped as systemd-escape --path does\n"
    "            (/srv/bbs/BBS/NODE1 is srv-bbs-BBS-NODE1)\n"
    "  --check   check the node and its configuration, run nothing\n"
    "  --config-dir DIR  where INSTANCE.conf lies (default /etc/tobrax)\n";

constexpr size_t kMaxConfigBytes = 64 * 1024;
constexpr size_t kMaxBulletinPath = 80;

int fail(int status, const std::string& what) {
  std::fprintf(stderr, "tobrax-run: %s\n", what.c_str());
  return status;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool plain_instance_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '_' || c == '.' || c == ':';
}

// The path an instance name stands for, undoing systemd-escape --path: "-"
// is "/", "\xNN" the byte NN, a leading "/" implied. Returns "" or what is
// wrong with the name.
std::string unescape_instance(const std::string& name, std::string& path) {
  if (name.empty()) return "the instance name is empty";
  if (name == "-") {
    path = "/";
    return "";
  }
  path = "/";
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '-') {
      path += '/';
    } else if (c == '\\') {
      const int high = i + 3 < name.size() && name[i + 1] == 'x'
                           ? hex_digit(name[i + 2])
                           : -1;
      const int low = high >= 0 ? hex_digit(name[i + 3]) : -1;
      if (low < 0) return "a backslash in it is not a \\xNN escape";
      const char byte = static_cast<char>(high * 16 + low);
      // A backslash would read as a DOS separator in the program.
      if (byte == '\0' || byte == '/' || byte == '\\') {
        return "it escapes a NUL, a slash or a backslash";
      }
      path += byte;
      i += 3;
    } else if (plain_instance_char(c)) {
      path += c;
    } else {
      return std::string("it holds the character '") + c +
             "', which systemd-escape --path never leaves unescaped";
    }
  }
  if (path.size() > 1 && path.back() == '/') return "it ends with a dash";
  for (const fs::path& part : fs::path(path).relative_path()) {
    if (part.empty() || part == "." || part == "..") {
      return "it names an empty, \".\" or \"..\" folder";
    }
  }
  return "";
}

// ---------------------------------------------------------------------------
// /etc/tobrax/<instance>.conf: NAME=VALUE lines, "#" comments and blank
// lines; a value may stand in single or double quotes, which are removed;
// nothing else in it is special, so backslashes stay as written.

struct NodeConfig {
  std::map<std::string, std::string> values;
};

bool known_key(const std::string& key) {
  if (key == "TOBRAX_BULLETIN" || key == "TOBRAX_DOSBOX_CONF" ||
      key == "TOBRAX_PROGRAM") {
    return true;
  }
  return key.size() == 14 && key.rfind("TOBRAX_DRIVE_", 0) == 0 &&
         key[13] >= 'A' && key[13] <= 'Z';
}

std::string trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// "" or what is wrong, with the line.
std::string read_node_config(const std::string& file, NodeConfig& config) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec) return file + ": " + ec.message();
  if (!fs::is_regular_file(file, ec)) return file + ": not a regular file";
  if (size > kMaxConfigBytes) return file + ": larger than 64 KiB";
  std::ifstream in(file, std::ios::binary);
  if (!in) return file + ": " + std::strerror(errno);
  std::string line;
  for (long number = 1; std::getline(in, line); ++number) {
    const std::string where = file + " line " + std::to_string(number) + ": ";
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return where + "not NAME=VALUE";
    const std::string key = trim(line.substr(0, equals));
    std::string value = trim(line.substr(equals + 1));
    if (!known_key(key)) {
      return where + "unknown name \"" + key +
             "\" (TOBRAX_BULLETIN, TOBRAX_DOSBOX_CONF, TOBRAX_PROGRAM, "
             "TOBRAX_DRIVE_A .. TOBRAX_DRIVE_Z)";
    }
    if (value.size() >= 2 && (value[0] == '\'' || value[0] == '"') &&
        value.back() == value[0]) {
      value = value.substr(1, value.size() - 2);
    } else if (!value.empty() && (value[0] == '\'' || value[0] == '"')) {
      return where + "a quote is not closed";
    }
    for (char c : value) {
      if (static_cast<unsigned char>(c) < 0x20) {
        return where + "control characters in the value";
      }
    }
    if (config.values.count(key) != 0) return where + key + " given twice";
    config.values[key] = value;
  }
  if (in.bad()) return file + ": cannot be read";
  return "";
}

// ---------------------------------------------------------------------------
// Checks before the run.

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A line on standard error for each problem of the drive of dos_path.
bool drive_explained(const std::string& dos_path) {
  if (dos_path.size() < 2 || !is_letter(dos_path[0]) || dos_path[1] != ':') {
    return false;
  }
  char text[512];
  if (!host::drive_problem_text(dos_path[0], text, sizeof text)) return false;
  std::fprintf(stderr, "tobrax-run: drive %c: %s\n", dos_path[0] & ~0x20, text);
  return true;
}

std::string check_bulletin(const std::string& bulletin) {
  if (bulletin.empty()) return "TOBRAX_BULLETIN is not given";
  if (bulletin.size() > kMaxBulletinPath) {
    return "TOBRAX_BULLETIN is longer than 80 characters";
  }
  const bool on_drive = bulletin.size() >= 2 && is_letter(bulletin[0]) &&
                        bulletin[1] == ':';
  if (!on_drive || bulletin.size() < 4 ||
      (bulletin[2] != '\\' && bulletin[2] != '/')) {
    return "TOBRAX_BULLETIN must be a full DOS path such as C:\\BBS\\BLT10";
  }
  char host_path[host::kHostPathSize];
  const int error = host::resolve_dos_path(bulletin.c_str(), true, host_path,
                                           sizeof host_path);
  if (error == 0) return "";
  if (drive_explained(bulletin)) return "TOBRAX_BULLETIN " + bulletin + ": its drive is unmapped";
  if (host::drive_folder(bulletin[0]) == nullptr) {
    return "TOBRAX_BULLETIN " + bulletin + ": drive " + bulletin.substr(0, 2) +
           " is not mapped (set TOBRAX_DOSBOX_CONF or TOBRAX_DRIVE_" +
           static_cast<char>(bulletin[0] & ~0x20) + ")";
  }
  return "TOBRAX_BULLETIN " + bulletin + ": its folder does not exist";
}

// The data directory the node's QORBBS.CNF names, to warn early when its
// drive is unmapped (the program would only say it cannot open its files).
// The record is read only from a regular file and without waiting, as the
// programs read it; the directory's text is shown with control bytes escaped.
void warn_about_data_directory(const fs::path& bbs_cnf) {
  char record[1860] = {};
  host::HostFileReader reader;
  if (host::host_file_open(bbs_cnf.c_str(), reader) != 0) return;
  for (size_t got = 0; got < sizeof record;) {
    int error = 0;
    const long n = host::host_file_read(reader, record + got, sizeof record - got, &error);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  host::host_file_close(reader);
  std::string data_dir(record + 232, strnlen(record + 232, sizeof record - 232));
  if (data_dir.size() >= 2 && is_letter(data_dir[0]) && data_dir[1] == ':' &&
      host::drive_folder(data_dir[0]) == nullptr && !drive_explained(data_dir)) {
    std::fprintf(stderr,
                 "tobrax-run: warning: QORBBS.CNF names the data directory "
                 "%s, on drive %c:, which is not mapped\n",
                 tools::controls_escaped(data_dir).c_str(), data_dir[0]);
  }
}

std::string check_node(const std::string& node_dir) {
  std::error_code ec;
  if (!fs::is_directory(node_dir, ec)) {
    return "node directory " + node_dir + " does not exist";
  }
  for (const char* name : {"QORBBS.CNF", "QORMENU.CNF"}) {
    if (!fs::exists(fs::path(node_dir) / name, ec)) {
      return std::string("node directory ") + node_dir + " holds no " + name +
             " (spelled so: the path unit watches that name)";
    }
  }
  return "";
}

struct Options {
  bool check = false;
  std::string config_dir = "/etc/tobrax";
  std::string instance;
};

std::string parse_options(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--check") {
      o.check = true;
    } else if (a == "--config-dir") {
      if (++i == argc) return "--config-dir needs a folder";
      o.config_dir = argv[i];
    } else if (a == "-h" || a == "--help") {
      std::fputs(kUsageText, stdout);
      std::exit(0);
    } else if (a.rfind("--", 0) == 0) {
      return "unknown option " + a;
    } else if (!o.instance.empty()) {
      return "more than one instance";
    } else {
      o.instance = a;
    }
  }
  if (o.instance.empty()) return "no instance given";
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (std::string e = parse_options(argc, argv, o); !e.empty()) {
    std::fprintf(stderr, "tobrax-run: %s\n%s", e.c_str(), kUsageText);
    return kUsage;
  }
  std::string node_dir;
  if (std::string e = unescape_instance(o.instance, node_dir); !e.empty()) {
    return fail(kUsage, "instance \"" + o.instance + "\" is not a node " +
                            "directory escaped with systemd-escape --path: " + e);
  }
  NodeConfig config;
  const std::string file = o.config_dir + "/" + o.instance + ".conf";
  if (std::string e = read_node_config(file, config); !e.empty()) {
    return fail(kBadConfig, e);
  }
  // The drive map the programs will see: the file's settings win.
  for (const auto& [key, value] : config.values) {
    if (key.rfind("TOBRAX_DRIVE_", 0) == 0 || key == "TOBRAX_DOSBOX_CONF") {
      if (int error = host::set_environment(key.c_str(), value.c_str())) {
        return fail(kCannotRun, "cannot set " + key + ": " + std::strerror(error));
      }
    }
  }
  host::drive_map_forget();
  const host::DosboxConfStatus conf = host::dosbox_conf_status();
  if (conf.state == host::DosboxConfState::unreadable) {
    return fail(kBadConfig, std::string("TOBRAX_DOSBOX_CONF ") + conf.path +
                                ": " + conf.detail);
  }
  const std::string program =
      config.values.count("TOBRAX_PROGRAM") ? config.values["TOBRAX_PROGRAM"]
                                            : "TOBRAXM";
  if (program != "TOBRAXM" && program != "TOBRAXS") {
    return fail(kBadConfig, file + ": TOBRAX_PROGRAM must be TOBRAXM or TOBRAXS");
  }
  if (std::string e = check_node(node_dir); !e.empty()) return fail(kNoNode, e);
  if (std::string e = check_bulletin(config.values["TOBRAX_BULLETIN"]); !e.empty()) {
    return fail(kBadConfig, file + ": " + e);
  }
  warn_about_data_directory(fs::path(node_dir) / "QORBBS.CNF");

  char folder[host::kHostPathSize];
  if (int error = host::own_folder(folder, sizeof folder); error != 0) {
    return fail(kCannotRun, std::string("cannot find my own folder: ") +
                                std::strerror(error));
  }
  const std::string program_path = std::string(folder) + "/" + program;
  std::string bulletin = config.values["TOBRAX_BULLETIN"];
  if (o.check) {
    std::printf("%s %s %s\n", program_path.c_str(), node_dir.c_str(),
                bulletin.c_str());
    return 0;
  }
  unsigned uid = 0;
  if (int error = host::become_owner_of(node_dir.c_str(), &uid); error != 0) {
    return fail(kCannotRun, "cannot take on the user that owns " + node_dir +
                                ": " + std::strerror(error));
  }
  std::string argv0 = program_path;
  std::vector<char*> args{argv0.data(), node_dir.data(), bulletin.data(),
                          nullptr};
  const int error = host::replace_process(program_path.c_str(), args.data());
  return fail(kCannotRun, "cannot run " + program_path + ": " + std::strerror(error));
}
