/*
 * Works out what one node's settings file and, for system units, its systemd drop-in should
 * contain, without writing either. plan_node builds each text in memory and passes it to
 * against_disk, which reads the path as it is now and sets the state to create, same, change or
 * refused. Both texts open with one head line that starts with kMarker, and written_by_setup looks
 * for that marker at byte 0 to recognise the file on a later run.
 */
#include "tools/setup/setup_plan.h"

#include <algorithm>
#include <cerrno>

#include "host/launch.h"
#include "host/settings_files.h"
#include "tools/instance_settings.h"

namespace setup {

namespace {

// "/a/b" gives "/a", and "/b" gives "/" where a plain substr would give "". A path with no slash
// comes back whole.
std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

PlannedFile against_disk(const std::string& path, const std::string& text) {
  PlannedFile file{path, text, FileState::create, ""};
  std::string old;
  const int error = host::read_plain_file(path, &old);
  // A missing file keeps the state create. This test has to come before the general error branch,
  // or a first run would be refused.
  if (error == ENOENT) return file;
  if (error != 0) {
    file.state = FileState::refused;
    file.why = error == ELOOP    ? "it is a link"
               : error == EINVAL ? "it is not a regular file"
                                 : host::error_text(error);
  } else if (!written_by_setup(old)) {
    file.state = FileState::refused;
    file.why = "tobrax-setup did not write it (it does not start with \"" +
               std::string(kMarker) + "\"): move it away, or keep it and set the node up by hand";
  } else {
    // The comparison is byte for byte, so a change to the wording or order of lines in plan_node
    // turns same into change for files already on disk.
    file.state = old == text ? FileState::same : FileState::change;
  }
  return file;
}

}  // namespace

std::string settings_value(const std::string& value, std::string* out) {
  for (char c : value) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return "it holds a control character";
    }
  }
  // An empty value is not plain and comes out as ''. A value with a blank takes single quotes, and
  // one that holds an apostrophe takes double quotes.
  const bool plain = !value.empty() && value.find_first_of(" \t'\"#") == std::string::npos;
  if (plain) {
    *out = value;
  } else if (value.find('\'') == std::string::npos) {
    *out = "'" + value + "'";
  } else if (value.find('"') == std::string::npos) {
    *out = "\"" + value + "\"";
  } else {
    return "it holds both kinds of quote";
  }
  return "";
}

std::string systemd_quoted(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
    // systemd expands % specifiers in this setting, so a literal % is doubled: /a%b becomes
    // "/a%%b".
    if (c == '%') out += '%';
  }
  return out + "\"";
}

std::string drop_in_path(const SetupRequest& request, const std::string& instance) {
  return request.unit_dir + "/tobrax@" + instance + ".service.d/tobrax-setup.conf";
}

bool written_by_setup(const std::string& text) { return text.rfind(kMarker, 0) == 0; }

PlannedNode plan_node(const SetupRequest& request, const FoundNode& node,
                      const std::string& bulletin_host) {
  PlannedNode planned;
  planned.node = node;
  planned.instance = tools::escape_instance(host::rooted_host_path(node.host_path));
  const std::string head = std::string(kMarker) + " for the node " + node.dos_path +
                           " (tobrax-setup --remove removes it).\n";
  std::string settings = head;
  std::vector<std::pair<std::string, std::string>> values{{"TOBRAX_BULLETIN", request.bulletin}};
  values.insert(values.end(), request.drives.begin(), request.drives.end());
  values.push_back({"TOBRAX_PROGRAM", request.program});
  if (!request.html.empty()) values.push_back({"TOBRAX_HTML", request.html});
  std::string refused;
  for (const auto& [name, value] : values) {
    std::string written;
    if (std::string e = settings_value(value, &written); !e.empty()) {
      // The loop goes on after a refusal, so with two bad values the later one is named.
      refused = name + " cannot be written: " + e;
    }
    settings += name + "=" + written + "\n";
  }
  const std::string settings_file =
      request.settings_dir + "/" + host::instance_file_name(planned.instance) + ".conf";
  planned.files.push_back(against_disk(settings_file, settings));
  // This overrides whatever against_disk found, because the text lacks the value that could not be
  // written.
  if (!refused.empty()) {
    planned.files.back().state = FileState::refused;
    planned.files.back().why = refused;
  }
  if (request.system) {
    std::vector<std::string> writable{folder_of(bulletin_host)};
    if (!request.html.empty()) writable.push_back(folder_of(request.html));
    if (!node.data_host.empty()) writable.push_back(node.data_host);
    std::string paths;
    for (size_t i = 0; i < writable.size(); ++i) {
      // Searches only the entries before i, so the first of equal folders stays and the order
      // holds: /a, /b, /a gives "/a" "/b".
      if (std::find(writable.begin(), writable.begin() + static_cast<long>(i), writable[i]) !=
          writable.begin() + static_cast<long>(i)) {
        continue;
      }
      paths += (paths.empty() ? "" : " ") + systemd_quoted(writable[i]);
    }
    const std::string drop_in = head + "[Service]\nUser=" + request.account +
                                "\nGroup=" + request.group + "\nReadWritePaths=" + paths + "\n";
    planned.files.push_back(against_disk(drop_in_path(request, planned.instance), drop_in));
  }
  return planned;
}

}  // namespace setup
