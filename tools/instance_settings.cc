/*
 * Turns instance names into absolute paths and back, finds and reads an instance's NAME=VALUE
 * file, and exports part of it to the process environment. The path from instance_settings_path
 * goes to read_instance_settings, which checks each line and fills an InstanceSettings;
 * apply_instance_environment then exports the drive settings and the names marked in kSettings.
 * Functions that can fail return an empty string on success and otherwise the message.
 */
#include "tools/instance_settings.h"

#include <cstdlib>
#include <filesystem>

#include "host/drive_map.h"
#include "host/host_folder.h"
#include "host/launch.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxSettingsBytes = 64 * 1024;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Shared by both directions of the name conversion. '-' is left out because it stands for a slash,
// and '\' because it begins an escape.
bool plain_instance_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '_' || c == '.' || c == ':';
}

// The prefix has 13 characters, so the size test also makes key[13] valid: TOBRAX_DRIVE_C passes,
// TOBRAX_DRIVE_c and TOBRAX_DRIVE_CD do not.
bool drive_key(const std::string& key) {
  return key.size() == 14 && key.rfind("TOBRAX_DRIVE_", 0) == 0 && key[13] >= 'A' &&
         key[13] <= 'Z';
}

// The names the file takes; those that go into the programs' environment
// are marked.
struct KnownSetting {
  const char* name;
  bool environment;
  bool host_paths;  // "~" expanded; ':' separates a list of them
};
// The TOBRAX_DRIVE_ names are matched by drive_key instead, and are handled as both environment
// and host_paths.
constexpr KnownSetting kSettings[] = {
    {"TOBRAX_BULLETIN", false, true},  {"TOBRAX_PROGRAM", false, false},
    {"TOBRAX_DOSBOX_CONF", true, true}, {"TOBRAX_LOCK_WAIT", true, false},
    {"TOBRAX_HTML", false, true},      {"TOBRAX_JSON", false, true},
};

const KnownSetting* known_setting(const std::string& key) {
  for (const KnownSetting& s : kSettings) {
    if (key == s.name) return &s;
  }
  return nullptr;
}

std::string trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// One path with a leading "~" or "~ACCOUNT" expanded as a shell does; ""
// or what is wrong.
std::string expand_home(std::string& path) {
  if (path.empty() || path[0] != '~') return "";
  const size_t slash = path.find('/');
  // "~guest/x" has its slash at 6, giving the 5 characters "guest"; "~/x" gives an empty account,
  // meaning the running one.
  const std::string account = path.substr(1, slash == std::string::npos ? std::string::npos
                                                                          : slash - 1);
  std::string home;
  if (account.empty()) {
    const char* env = std::getenv("HOME");
    home = env != nullptr ? env : host::running_account().home;
    if (home.empty()) return "~ but the account has no home folder";
  } else {
    home = host::account_home(account);
    if (home.empty()) return "~" + account + ": no such account";
  }
  path = home + (slash == std::string::npos ? "" : path.substr(slash));
  return "";
}

// Every path of a value; a list is split at ':' (';' on Windows; as a shell expands "~"
// after each ':' of an assignment).
std::string expand_homes(const std::string& key, std::string& value) {
  // In the other settings a separator is part of the single path.
  const bool list = key == "TOBRAX_DOSBOX_CONF";
  std::string out;
  size_t at = 0;
  while (true) {
    size_t end = list ? value.find(host::path_list_separator(), at) : std::string::npos;
    // The last piece runs to the end of the value. Empty pieces are kept, so "a::b" comes out
    // unchanged.
    if (end == std::string::npos) end = value.size();
    std::string path = value.substr(at, end - at);
    if (std::string e = expand_home(path); !e.empty()) return key + " " + value + ": " + e;
    out += path;
    if (end == value.size()) break;
    out += host::path_list_separator();
    at = end + 1;
  }
  value = out;
  return "";
}

}  // namespace

// "srv-bbs\x2d1" becomes "/srv/bbs-1". *out is written on success alone.
std::string unescape_instance(const std::string& name, std::string* out) {
  if (name.empty()) return "the instance name is empty";
  std::string path = "/";
  if (name == "-") {
    *out = path;
    return "";
  }
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '-') {
      path += '/';
    } else if (c == '\\') {
      // An escape takes four characters; name[i + 3] is read only once the length test has passed,
      // since high stays -1 otherwise.
      const int high = i + 3 < name.size() && name[i + 1] == 'x' ? hex_digit(name[i + 2]) : -1;
      const int low = high >= 0 ? hex_digit(name[i + 3]) : -1;
      if (low < 0) return "a backslash in it is not a \\xNN escape";
      const char byte = static_cast<char>(high * 16 + low);
      // A backslash would read as a DOS separator in the program.
      if (byte == '\0' || byte == '/' || byte == '\\') {
        return "it escapes a NUL, a slash or a backslash";
      }
      path += byte;
      // With the loop's own ++i this steps over all four characters.
      i += 3;
    } else if (plain_instance_char(c)) {
      path += c;
    } else {
      return std::string("it holds the character '") + c +
             "', which systemd-escape --path never leaves unescaped";
    }
  }
  if (path.size() > 1 && path.back() == '/') return "it ends with a dash";
  // Checked on the decoded path, so dots written as \x2e are caught too: "srv-..-etc" would be
  // "/srv/../etc".
  for (const fs::path& part : fs::path(path).relative_path()) {
    if (part.empty() || part == "." || part == "..") {
      return "it names an empty, \".\" or \"..\" folder";
    }
  }
  *out = path;
  return "";
}

// The reverse of unescape_instance: "/srv//bbs-1/" becomes "srv-bbs\x2d1". An empty path gives
// "-", as "/" does.
std::string escape_instance(const std::string& path) {
  std::string name;
  size_t i = 0;
  while (i < path.size() && path[i] == '/') ++i;
  if (i == path.size()) return "-";
  bool first = true;
  for (; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '/') {
      while (i + 1 < path.size() && path[i + 1] == '/') ++i;  // "//" is one
      // A trailing slash adds no dash, since unescape_instance refuses a name that ends with one.
      if (i + 1 < path.size()) name += '-';
      continue;
    }
    // A dot is escaped just as the name's first character: "/.bbs" gives "\x2ebbs", "/srv/.bbs"
    // gives "srv-.bbs".
    if (plain_instance_char(c) && !(first && c == '.')) {
      name += c;
    } else {
      static const char kHex[] = "0123456789abcdef";
      // Unsigned, so that bytes from 0x80 up don't index kHex with a negative number.
      const auto byte = static_cast<unsigned char>(c);
      name += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
    }
    first = false;
  }
  return name;
}

std::string user_settings_dir() { return host::user_settings_folder("tobrax"); }

// A given config_dir decides alone. Otherwise the user's file wins if its entry exists or there is
// no system folder. symlink_status doesn't follow the link, so a dangling one still selects the
// user's file instead of silently falling back to the system's.
std::string instance_settings_path(const std::string& instance, const std::string& config_dir) {
  const std::string name = host::instance_file_name(instance) + ".conf";
  if (!config_dir.empty()) return config_dir + "/" + name;
  const std::string user = user_settings_dir();
  const std::string system = host::system_settings_folder("tobrax");
  std::error_code ec;
  if (!user.empty() &&
      (system.empty() || fs::exists(fs::symlink_status(user + "/" + name, ec)))) {
    return user + "/" + name;
  }
  return system + "/" + name;
}

// Values are stored line by line and out is not cleared first: after an error it holds the lines
// before the bad one, and a second read into the same object reports its names as given twice.
std::string read_instance_settings(const std::string& file, InstanceSettings* out) {
  out->file = file;
  std::string text;
  if (std::string e = host::read_private_file(file, kMaxSettingsBytes, &text); !e.empty()) {
    return e;
  }
  size_t at = 0;
  for (long number = 1; at < text.size(); ++number) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = trim(text.substr(at, end - at));
    at = end + 1;
    const std::string where = file + " line " + std::to_string(number) + ": ";
    // '#' counts at the start of a line only; after a value it belongs to the value.
    if (line.empty() || line[0] == '#') continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return where + "not NAME=VALUE";
    const std::string key = trim(line.substr(0, equals));
    std::string value = trim(line.substr(equals + 1));
    if (known_setting(key) == nullptr && !drive_key(key)) {
      return where + "unknown name \"" + key +
             "\" (TOBRAX_BULLETIN, TOBRAX_PROGRAM, TOBRAX_DOSBOX_CONF, TOBRAX_DRIVE_A .. "
             "TOBRAX_DRIVE_Z, TOBRAX_LOCK_WAIT, TOBRAX_HTML, TOBRAX_JSON)";
    }
    // The size test keeps a lone quote from closing itself. Blanks inside the quotes survive, as
    // trimming came before.
    if (value.size() >= 2 && (value[0] == '\'' || value[0] == '"') && value.back() == value[0]) {
      value = value.substr(1, value.size() - 2);
    } else if (!value.empty() && (value[0] == '\'' || value[0] == '"')) {
      return where + "a quote is not closed";
    }
    for (char c : value) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
        return where + "control characters in the value";
      }
    }
    if (out->values.count(key) != 0) return where + key + " given twice";
    const KnownSetting* known = known_setting(key);
    // A null here means a drive name, since unknown names have returned above. Quotes are already
    // gone, so a quoted "~" is expanded too.
    if (known == nullptr || known->host_paths) {
      if (std::string e = expand_homes(key, value); !e.empty()) return where + e;
    }
    out->values[key] = value;
  }
  return "";
}

bool is_system_settings_file(const std::string& file) {
  if (host::system_settings_folder("tobrax").empty()) return false;
  const std::string user = user_settings_dir();
  // The added slash keeps a sibling folder whose name merely starts like the user's from matching.
  return user.empty() || file.rfind(user + "/", 0) != 0;
}

// Stops at the first variable that cannot be set; those set before it stay set.
std::string apply_instance_environment(const InstanceSettings& settings) {
  for (const auto& [key, value] : settings.values) {
    const KnownSetting* known = known_setting(key);
    if ((known != nullptr && known->environment) || drive_key(key)) {
      if (int error = host::set_environment(key.c_str(), value.c_str()); error != 0) {
        return "cannot set " + key + ": " + host::error_text(error);
      }
    }
  }
  // Must follow the loop, which may have changed the TOBRAX_DRIVE_ variables.
  host::drive_map_forget();
  return "";
}

// An empty home or name leaves its variables alone. expand_home looks at HOME first, so this
// affects settings files read afterwards.
void complete_account_environment() {
  const host::Account account = host::running_account();
  if (!account.home.empty()) host::set_environment("HOME", account.home.c_str(), true);
  if (!account.name.empty()) {
    host::set_environment("USER", account.name.c_str(), true);
    host::set_environment("LOGNAME", account.name.c_str(), true);
  }
}

}  // namespace tools
