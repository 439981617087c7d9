// tobrax-inspect dos-name HOSTPATH [--json]: the DOS path DOSBox shows for a
// host file or folder, through the drive map (each drive whose folder holds
// the path, the most specific first) and the aliases DOSBox gives the names
// of each folder on the way, read in the host's order as a freshly started
// DOSBox reads them. What a sysop writes into the BBS's records (the data
// directory of QORBBS.CNF) and into TOBRAX_BULLETIN. Exit status 1 when no
// drive holds the path or a folder on the way cannot be read.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/dosbox_names.h"
#include "host/drive_map.h"
#include "host/host_folder.h"
#include "tools/inspect/commands.h"
#include "tools/inspect/options.h"
#include "tools/inspect/output.h"
#include "tools/terminal_text.h"

namespace inspect {

namespace {

namespace fs = std::filesystem;

constexpr KnownOption kOptions[] = {kJsonOption};

std::string normal(const std::string& path) {
  std::error_code ec;
  std::string text = fs::absolute(fs::path(path), ec).lexically_normal().generic_string();
  while (text.size() > 1 && text.back() == '/' && text[text.size() - 2] != ':') text.pop_back();
  return text;
}

struct DosName {
  char letter;
  std::string folder;  // the drive's folder
  std::string path;    // the DOS path, "" when a folder on the way cannot be read
  std::string unreadable;  // that folder
  std::string missing;     // a name the folder does not hold
};

// The DOS name of each name below the drive's folder.
DosName dos_name_below(char letter, const std::string& folder, const std::string& target) {
  DosName d{letter, folder, std::string(1, letter) + ":", "", ""};
  std::string at = folder;
  std::string rest = target.size() > folder.size() ? target.substr(folder.size()) : "";
  if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
  if (rest.empty()) d.path += "\\";
  size_t from = 0;
  while (from < rest.size()) {
    size_t end = rest.find('/', from);
    if (end == std::string::npos) end = rest.size();
    const std::string name = rest.substr(from, end - from);
    from = end + 1;
    std::vector<std::string> names;
    if (!host::host_folder_names(at.c_str(), names)) {
      d.unreadable = at;
      d.path.clear();
      return d;
    }
    std::vector<std::string> dos_names;
    std::vector<int> numbers;
    host::dosbox_short_names(names, dos_names, numbers);
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) {
      d.missing = name;
      d.unreadable = at;
      d.path.clear();
      return d;
    }
    d.path += "\\" + dos_names[static_cast<size_t>(it - names.begin())];
    at += (at.back() == '/' ? "" : "/") + name;
  }
  return d;
}

}  // namespace

int dos_name_command(const Arguments& args) {
  ParsedOptions options;
  int status = kExitUsage;
  if (!parse_command_line("dos-name", args, kOptions, 1, &options, &status)) return status;
  Output out(options.has("--json"));
  const std::string target = normal(options.operands[0]);
  std::vector<DosName> found;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const char* mapped = host::drive_folder(letter);
    if (mapped == nullptr) continue;
    const std::string folder = normal(mapped);
    const bool holds = target == folder || folder == "/" ||
                       (target.size() > folder.size() && target.compare(0, folder.size(), folder) == 0 &&
                        target[folder.size()] == '/');
    if (holds) found.push_back(dos_name_below(letter, folder, target));
  }
  std::stable_sort(found.begin(), found.end(), [](const DosName& a, const DosName& b) {
    return a.folder.size() > b.folder.size();
  });
  const auto shown = [](const std::string& text) { return tools::unambiguous_escaped(text, false); };
  bool sound = !found.empty();
  Json drives = Json::array();
  for (const DosName& d : found) {
    sound = sound && !d.path.empty();
    drives.push_back({{"drive", std::string(1, d.letter)},
                      {"folder", d.folder},
                      {"dos_path", d.path},
                      {"missing", d.missing},
                      {"unreadable", d.unreadable}});
    if (!d.path.empty()) {
      out.text("%s  (drive %c: is %s)\n", shown(d.path).c_str(), d.letter, shown(d.folder).c_str());
    } else if (!d.missing.empty()) {
      out.text("drive %c: is %s, but \"%s\" is not in %s\n", d.letter, shown(d.folder).c_str(),
               shown(d.missing).c_str(), shown(d.unreadable).c_str());
    } else {
      out.text("drive %c: is %s, but %s cannot be read\n", d.letter, shown(d.folder).c_str(),
               shown(d.unreadable).c_str());
    }
  }
  if (found.empty()) {
    out.text("no drive holds %s (tobrax-inspect drives shows the drive map)\n",
             shown(target).c_str());
  }
  out.document()["host_path"] = target;
  out.document()["drives"] = drives;
  return out.finish(sound ? kExitDone : kExitDamage);
}

}  // namespace inspect
