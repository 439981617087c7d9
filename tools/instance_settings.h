// The settings of one node instance, <instance>.conf, shared by tobrax-run
// and tobrax-inspect --instance: where the file is looked up, how it is read
// (as ssh reads its own files: owned by root or the running account,
// writable by no one else), and the drive map it gives.
//
// The instance is the node directory escaped with systemd-escape --path.
// The file is NAME=VALUE lines, "#" comments and blank lines; a value may
// stand in single or double quotes, which are removed; nothing else in it is
// special, so backslashes stay as written.
#pragma once

#include <map>
#include <string>

namespace tools {

inline constexpr const char* kSystemSettingsDir = "/etc/tobrax";

struct InstanceSettings {
  std::string file;
  std::map<std::string, std::string> values;
  std::string value(const std::string& name) const {
    const auto it = values.find(name);
    return it == values.end() ? "" : it->second;
  }
};

// The path an instance name stands for, undoing systemd-escape --path. ""
// with *path set, or what is wrong with the name.
std::string unescape_instance(const std::string& name, std::string* path);

// The instance name of a host path, as systemd-escape --path makes it (the
// inverse of unescape_instance).
std::string escape_instance(const std::string& path);

// The user's folder of settings: $XDG_CONFIG_HOME/tobrax, else
// $HOME/.config/tobrax ("" when neither is set).
std::string user_settings_dir();

// Where <instance>.conf is read from: config_dir when one is given; else the
// user's folder when it holds the file (the user units' place), else
// /etc/tobrax (the system units').
std::string instance_settings_path(const std::string& instance, const std::string& config_dir);

// Reads and checks the file. "" or what is wrong (with the line). In the
// settings that name host paths (TOBRAX_DOSBOX_CONF, each file of its list,
// TOBRAX_DRIVE_X, TOBRAX_BULLETIN, TOBRAX_HTML, TOBRAX_JSON) a "~" or
// "~ACCOUNT" that begins a path stands for the home folder, as a shell
// expands it: $HOME, else the running account's, or ACCOUNT's.
std::string read_instance_settings(const std::string& file, InstanceSettings* out);

// true unless file lies in the user's folder of settings: the settings of a
// system unit's instance.
bool is_system_settings_file(const std::string& file);

// Puts the settings that the programs read from the environment (the drive
// map, TOBRAX_LOCK_WAIT) into it, over any already set, and forgets the drive
// map read so far. "" or what failed.
std::string apply_instance_environment(const InstanceSettings& settings);

// HOME, USER and LOGNAME, for "~" in a DOSBox configuration, from the
// running account's password entry when they are not set.
void complete_account_environment();

}  // namespace tools
