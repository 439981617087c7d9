// What tobrax-setup writes for each node, and how that stands against the
// files on disk: the settings file <instance>.conf that tobrax-run reads,
// and for system units a drop-in tobrax@<instance>.service.d/tobrax-setup.conf
// with the account and the folders the unit may write. Every file it
// writes starts with kMarker; a file without it is someone else's and is
// never overwritten or removed.
#pragma once

#include <string>
#include <vector>

#include "tools/setup/node_search.h"

namespace setup {

inline constexpr const char* kMarker = "# Written by tobrax-setup";

struct SetupRequest {
  bool system = false;       // system units (else user units)
  std::string account;       // system units: User=
  std::string group;         // system units: Group=
  std::string bulletin;      // its DOS path
  std::string program;       // TOBRAXM or TOBRAXS
  std::string html;          // TOBRAX_HTML, or ""
  // The drive map's settings, NAME=VALUE (TOBRAX_DOSBOX_CONF, TOBRAX_DRIVE_X).
  std::vector<std::pair<std::string, std::string>> drives;
  std::string settings_dir;  // where <instance>.conf goes
  std::string unit_dir;      // where the drop-ins go (system units)
};

enum class FileState { create, change, same, refused };

struct PlannedFile {
  std::string path;
  std::string text;
  FileState state = FileState::create;
  std::string why;  // refused: why
};

struct PlannedNode {
  FoundNode node;
  std::string instance;
  std::vector<PlannedFile> files;
};

// A value as the settings file takes it: in quotes when it needs them.
// "" with *out set, or why the value cannot be written.
std::string settings_value(const std::string& value, std::string* out);
// A path as systemd takes it in a list setting: in double quotes, with
// backslash, quote and % escaped.
std::string systemd_quoted(const std::string& path);

// The files of one node, each against what is on disk.
PlannedNode plan_node(const SetupRequest& request, const FoundNode& node,
                      const std::string& bulletin_host);

// The drop-in of an instance (system units).
std::string drop_in_path(const SetupRequest& request, const std::string& instance);

// Whether the bytes are a file tobrax-setup wrote.
bool written_by_setup(const std::string& text);

}  // namespace setup
