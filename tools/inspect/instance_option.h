// tobrax-inspect --instance NAME [--config-dir DIR]: the drive map and
// settings of a node instance of the systemd units, looked up as tobrax-run
// looks them up, for every command.
#pragma once

#include <string>

namespace inspect {

struct InstanceView {
  std::string settings_file;
  std::string node_dir;  // the node directory the instance names
  std::string program;   // TOBRAX_PROGRAM, "" when not set
};

// Reads the instance's settings and puts its drive map into the
// environment. "" or what is wrong.
std::string use_instance(const std::string& instance, const std::string& config_dir,
                         InstanceView* view);

}  // namespace inspect
