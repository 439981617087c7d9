// On Windows there are no systemd units, and so no instances.
#include "tools/inspect/instance_option.h"

namespace inspect {

std::string use_instance(const std::string&, const std::string&, InstanceView*) {
  return "--instance names a node of the systemd units, which Windows does not have";
}

}  // namespace inspect
