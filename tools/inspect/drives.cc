// tobrax-inspect drives: the drive map the programs would use now, from the
// TOBRAX_DRIVE_X variables and the DOSBox configuration TOBRAX_DOSBOX_CONF
// names; for each drive its folder and the line that mounted it, or why it is
// unmapped. Drives no one mentions are not listed. Exit status 1 when the
// configuration cannot be read or a drive it mentions is left unmapped.
#include <cstdio>
#include <string>

#include "host/drive_map.h"
#include "tools/inspect/commands.h"
#include "tools/inspect/options.h"
#include "tools/inspect/output.h"

namespace inspect {

namespace {

constexpr KnownOption kOptions[] = {kJsonOption};

const char* state_name(host::DosboxConfState state) {
  switch (state) {
    case host::DosboxConfState::not_set:
      return "not_set";
    case host::DosboxConfState::read:
      return "read";
    case host::DosboxConfState::unreadable:
      return "unreadable";
  }
  return "";
}

const char* problem_name(host::DriveProblem problem) {
  switch (problem) {
    case host::DriveProblem::none:
      return "none";
    case host::DriveProblem::configuration_unreadable:
      return "configuration_unreadable";
    case host::DriveProblem::line_unparsable:
      return "line_unparsable";
    case host::DriveProblem::image_mount:
      return "image_mount";
    case host::DriveProblem::cdrom_mount:
      return "cdrom_mount";
    case host::DriveProblem::other_mount_type:
      return "other_mount_type";
    case host::DriveProblem::unmounted:
      return "unmounted";
    case host::DriveProblem::folder_missing:
      return "folder_missing";
    case host::DriveProblem::not_a_folder:
      return "not_a_folder";
  }
  return "";
}

void show_configuration(const host::DosboxConfStatus& conf, Output& out) {
  Json& j = out.document()["configuration"];
  j["state"] = state_name(conf.state);
  switch (conf.state) {
    case host::DosboxConfState::not_set:
      out.text("DOSBox configuration: none (TOBRAX_DOSBOX_CONF is not set)\n");
      return;
    case host::DosboxConfState::read:
      j["path"] = conf.path;
      j["lines"] = conf.lines;
      out.text("DOSBox configuration: %s (%ld lines)\n", conf.path, conf.lines);
      return;
    case host::DosboxConfState::unreadable:
      j["path"] = conf.path;
      j["detail"] = conf.detail;
      j["file"] = conf.bad_file;
      out.text("DOSBox configuration: %s: not read: %s\n", conf.bad_file, conf.detail);
      return;
  }
}

// The file of a line, when the configuration has more than one.
std::string of_file(const char* file, int files) {
  return files > 1 ? std::string(" of ") + file : std::string();
}

// One drive; false when it is unmapped for a reason.
bool show_drive(const host::DriveDescription& d, int files, Output& out) {
  Json entry;
  entry["letter"] = std::string(1, d.letter);
  entry["mapped"] = d.source != host::DriveSource::none;
  if (d.source == host::DriveSource::variable) {
    entry["folder"] = d.folder;
    entry["source"] = "variable";
    out.text("%c:  %-40s TOBRAX_DRIVE_%c\n", d.letter, d.folder, d.letter);
  } else if (d.source == host::DriveSource::configuration) {
    entry["folder"] = d.folder;
    entry["source"] = "configuration";
    entry["line"] = d.line;
    entry["file"] = d.file;
    out.text("%c:  %-40s configuration line %ld%s\n", d.letter, d.folder, d.line,
             of_file(d.file, files).c_str());
  } else {
    entry["problem"] = problem_name(d.problem);
    if (d.line != 0) entry["line"] = d.line;
    if (d.detail[0] != '\0') entry["detail"] = d.detail;
    char text[512];
    host::drive_problem_text(d.letter, text, sizeof text);
    out.text("%c:  %s\n", d.letter, text);
  }
  if (d.refused_line != 0) {
    entry["refused_line"] = d.refused_line;
    entry["refused_file"] = d.refused_file;
    out.text("    line %ld%s refused by DOSBox: drive %c already mounted\n",
             d.refused_line, of_file(d.refused_file, files).c_str(), d.letter);
  }
  out.document()["drives"].push_back(entry);
  return d.source != host::DriveSource::none;
}

}  // namespace

int drives_command(const Arguments& args) {
  ParsedOptions options;
  int status = kExitDone;
  if (!parse_command_line("drives", args, kOptions, 0, &options, &status)) {
    return status;
  }
  Output out(options.has("--json"));
  host::drive_map_forget();
  const host::DosboxConfStatus conf = host::dosbox_conf_status();
  show_configuration(conf, out);
  out.document()["drives"] = Json::array();
  bool sound = conf.state != host::DosboxConfState::unreadable;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const host::DriveDescription d = host::describe_drive(letter);
    if (d.source == host::DriveSource::none &&
        (d.problem == host::DriveProblem::none ||
         d.problem == host::DriveProblem::configuration_unreadable)) {
      continue;  // not mentioned, or the configuration line says it all
    }
    sound = show_drive(d, conf.files, out) && sound;
  }
  return out.finish(sound ? kExitDone : kExitDamage);
}

}  // namespace inspect
