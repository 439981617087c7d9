/*
 * Turns an instance name into its node directory, reads the settings file that belongs to it and
 * puts those settings into the process environment. The first step that returns an error text ends
 * the work, and that text is the result.
 */
#include "tools/inspect/instance_option.h"

#include "tools/instance_settings.h"

namespace inspect {

std::string use_instance(const std::string& instance, const std::string& config_dir,
                         InstanceView* view) {
  if (std::string e = tools::unescape_instance(instance, &view->node_dir); !e.empty()) {
    return "instance \"" + instance + "\" is not a node directory escaped with systemd-escape " +
           "--path: " + e;
  }
  tools::complete_account_environment();
  tools::InstanceSettings settings;
  view->settings_file = tools::instance_settings_path(instance, config_dir);
  if (std::string e = tools::read_instance_settings(view->settings_file, &settings); !e.empty()) {
    return e;
  }
  // Stored before the last step, so the view is filled even when applying the environment fails.
  view->program = settings.value("TOBRAX_PROGRAM");
  return tools::apply_instance_environment(settings);
}

}  // namespace inspect
