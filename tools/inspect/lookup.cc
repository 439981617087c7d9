// tobrax-inspect lookup NODE_DIR [--single] [--bulletin PATH] [--json]: what
// TOBRAXM (or, with --single, TOBRAXS) does for the node's last caller, step
// by step, run by the program's own code over its own engine with every file
// read-only; with --bulletin, where the bulletin pair would go.
#include <cstdio>
#include <string>

#include "app/messages.h"
#include "isam/error_codes.h"
#include "isam/fatal_codes.h"
#include "host/dos_path_explain.h"
#include "host/dosbox_names.h"
#include "tools/inspect/commands.h"
#include "tools/inspect/lookup_report.h"
#include "tools/inspect/options.h"
#include "tools/inspect/output.h"
#include "tools/inspect/user_set.h"
#include "tools/terminal_text.h"

namespace inspect {

namespace {

constexpr KnownOption kSingleOption{"--single", false};
constexpr KnownOption kBulletinOption{"--bulletin", true};
constexpr KnownOption kLookupOptions[] = {kJsonOption, kSingleOption, kBulletinOption};

// The length goes along with the bytes, so a NUL inside a stored field does not end it.
std::string shown(const std::string& bytes) {
  return shown_bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}
std::string hex(const std::string& bytes) {
  return hex_bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// What the program prints and the status it ends with, at the step it
// stopped.
struct ProgramOutcome {
  std::string prints;
  int status = 0;
};

// The order of the tests matters. A configuration failure comes before any engine work, and a
// fatal stop during the open leaves failed at engine_start with isam_error still 0, so fatal must
// be tested before the open steps or the wrong message would be given.
ProgramOutcome program_outcome(const LookupReport& r) {
  char text[160];
  switch (r.failed) {
    case LookupStep::bbs_config:
      return {tobrax::kNoBbsConfigMessage, r.config_error};
    case LookupStep::menu_config:
      return {tobrax::kNoMenuConfigMessage, r.config_error};
    default:
      break;
  }
  if (r.fatal != 0) {
    std::snprintf(text, sizeof text, fatal::message, r.fatal);
    return {text, 1};
  }
  if (r.failed == LookupStep::engine_start || r.failed == LookupStep::lock_probe ||
      r.failed == LookupStep::lock_open || r.failed == LookupStep::user_open) {
    std::snprintf(text, sizeof text, tobrax::kFilesNotOpenedMessage,
                  r.isam_error, r.isam_error_file);
    return {text, 1};
  }
  // Also reached for a failed search or a refused record: the program does not stop for these, so
  // a caller who is not in the file still gives status 0 and a rewritten bulletin. Both reports
  // show the bulletin values only on status 0.
  return {"", 0};  // the bulletin pair is rewritten
}

// The lookup ran to its end: the caller found, not found, or the record
// found refused by its checks. Anything else is a file that could not be
// opened or read.
bool ran_to_end(const LookupReport& r) {
  // Tested first, because a fatal stop may leave failed at search or record as well.
  if (r.fatal != 0) return false;
  if (r.failed == LookupStep::done) return true;
  // Not found is a complete answer; any other search error means an index node could not be read.
  if (r.failed == LookupStep::search) return r.isam_error == error::not_found;
  if (r.failed == LookupStep::record) {
    return r.isam_error == error::record_changed || r.isam_error == error::record_deleted;
  }
  return false;
}

}  // namespace

// Why the step stopped, in a sysop's words.
std::string lookup_reason(const LookupReport& r) {
  char text[256];
  if (r.fatal != 0) {
    std::snprintf(text, sizeof text,
                  "the engine met damage it cannot search past and stopped with fatal "
                  "error #%d (tobrax-inspect check shows where)",
                  r.fatal);
    return text;
  }
  switch (r.failed) {
    case LookupStep::bbs_config:
    case LookupStep::menu_config:
      std::snprintf(text, sizeof text, "the open failed with error %d%s", r.config_error,
                    r.config_error == 2 ? " (no such file or directory)"
                    : r.config_error == 13 ? " (access denied)"
                                           : "");
      return text;
    case LookupStep::lock_probe:
      return "DUMMYLOK.DAT cannot be reached in the data directory (the program shows "
             "Error 0, File 0)";
    case LookupStep::engine_start:
    case LookupStep::lock_open:
    case LookupStep::user_open:
      // why_unopened fills unopened only for error::open_refused at lock_open or user_open. In
      // other cases, and when it learned nothing more, the general meaning of the error number is
      // given.
      std::snprintf(text, sizeof text, "error %d on file %d: ", r.isam_error, r.isam_error_file);
      return text + (r.unopened.empty()
                         ? std::string(open_error_meaning(static_cast<int16_t>(r.isam_error)))
                         : r.unopened);
    case LookupStep::search:
      if (r.isam_error == error::not_found) {
        return "no key in user_index equals the name key: the caller is not in the user "
               "file as the name is spelled";
      }
      std::snprintf(text, sizeof text, "an index node could not be read (error %d)",
                    r.isam_error);
      return text;
    case LookupStep::record:
      // The deleted mark goes before the key, because TOBRAXM's checks compare the key of a
      // deleted record too and both can apply. For TOBRAXS key_checked stays false, so the key is
      // never blamed.
      if (r.checks.read && r.checks.deleted) return "the record found is marked deleted";
      if (r.checks.key_checked && !r.checks.key_matches) {
        return "the record found no longer carries the caller's key (another node changed "
               "it, or the index is damaged)";
      }
      std::snprintf(text, sizeof text, "the record could not be read (error %d)",
                    r.isam_error);
      return text;
    case LookupStep::done:
      break;
  }
  return "";
}

namespace {

// The caller name a user_index key stands for: "FIRST LAST", each half
// without its padding blanks.
std::string name_of_key(const std::string& key) {
  // The key holds the last name in bytes 0 to 15 and the first name in 16 to 31. It must have at
  // least 16 bytes, or substr throws for the second half; the callers pass only non-empty
  // neighbour keys, which are stored with 32.
  auto half = [&](size_t at) {
    std::string part = key.substr(at, 16);
    // Cuts at the first NUL before the blanks are trimmed, since blanks in front of a NUL are not
    // yet at the end.
    part = part.substr(0, part.find('\0'));
    while (!part.empty() && part.back() == ' ') part.pop_back();
    return part;
  };
  const std::string last = half(0);
  const std::string first = half(16);
  // "SMITH" in the first half and "JOHN" in the second give "JOHN SMITH"; without a last name the
  // first stands alone, with no blank after it.
  return last.empty() ? first : first + " " + last;
}

// "\"JOHN SMITH\" below, \"MARY VAN DYKE\" above".
std::string neighbours_text(const LookupReport& r) {
  std::string text;
  auto add = [&text](const std::string& key, const char* where) {
    // An empty key means no neighbour on that side, as when the name sorts before the leaf's first
    // entry. The comma is then left out too.
    if (key.empty()) return;
    if (!text.empty()) text.append(", ");
    text.append(1, '"').append(shown(name_of_key(key))).append("\" ").append(where);
  };
  add(r.key_below, "below");
  add(r.key_above, "above");
  return text;
}

Json file_json(const NamedFile& f) {
  const host::DosPathExplanation& p = f.path;
  Json j = {{"role", f.role}, {"dos_path", p.dos_path}};
  // Letter 0 stands for a path without a drive, and the "drive" object is then left out.
  if (p.drive.letter != 0) {
    j["drive"] = {{"letter", std::string(1, p.drive.letter)},
                  {"mapped", p.drive.mapped},
                  {"source", p.drive.source},
                  {"directory", p.drive.directory},
                  {"problem", p.drive.problem}};
  }
  j["host_path_as_spelled"] = p.spelled;
  j["host_path"] = p.resolved;
  j["found"] = p.error == 0;
  if (!p.missing.empty()) j["missing_name"] = {{"name", p.missing}, {"in", p.missing_in}};
  // Created even when there are no matches, so that the key is present with an empty list.
  Json cases = Json::array();
  for (const host::CaseMatch& c : p.case_matches) {
    cases.push_back({{"spelled", c.spelled}, {"found", c.found}});
  }
  j["found_in_another_case"] = cases;
  Json aliases = Json::array();
  for (const host::AliasMatch& a : p.alias_matches) {
    aliases.push_back({{"spelled", a.spelled}, {"found", a.found}});
  }
  j["found_through_alias"] = aliases;
  j["folders_with_numbered_aliases"] = p.numbered_folders;
  return j;
}

// The paths are built from the data directory that QORBBS.CNF names.
void file_text(Output& out, const NamedFile& f) {
  const auto esc = [](const std::string& text) { return tools::unambiguous_escaped(text, false); };
  const host::DosPathExplanation& p = f.path;
  out.text("  %s: %s\n", f.role.c_str(), esc(shown_path(p.dos_path)).c_str());
  if (p.drive.letter != 0) {
    if (p.drive.mapped) {
      out.text("    drive %c: is %s (from %s)\n", p.drive.letter, p.drive.directory.c_str(),
               p.drive.source.c_str());
    } else {
      out.text("    drive %c: is not mapped: %s\n", p.drive.letter, p.drive.problem.c_str());
    }
  }
  if (p.error == 0) {
    out.text("    found: %s\n", esc(p.resolved).c_str());
  } else {
    out.text("    NOT FOUND: tried %s\n",
             p.spelled.empty() ? "no host path" : esc(p.spelled).c_str());
    if (!p.missing.empty()) {
      out.text("    \"%s\" is not in %s, as spelled or in another case\n", esc(p.missing).c_str(),
               esc(p.missing_in).c_str());
    }
  }
  // The matches and the warning below are printed for a file that was found and for one that was
  // not.
  for (const host::CaseMatch& c : p.case_matches) {
    out.text("    \"%s\" found in another case as \"%s\"\n", esc(c.spelled).c_str(),
             esc(c.found).c_str());
  }
  for (const host::AliasMatch& a : p.alias_matches) {
    out.text("    \"%s\" found as the DOSBox alias of \"%s\"\n", shown(a.spelled).c_str(),
             shown(a.found).c_str());
  }
  for (const std::string& folder : p.numbered_folders) {
    out.text("    warning: names in %s share an alias's beginning; a DOSBox that was running "
             "when they were made may have numbered them otherwise\n",
             folder.c_str());
  }
}

std::string visit_action(const NodeVisit& v) {
  char text[96];
  // The negative results are decisions, not entry numbers, so they are sorted out first. A result
  // of 3 with next 120 reads "entry 3 equals the key: record 120" on a leaf and "entry 3: child
  // 120" on a branch.
  if (v.result == -1) {
    std::snprintf(text, sizeof text, "key beyond this node: move right to %d", v.next);
  } else if (v.result == -2) {
    // A leaf needs an equal key, while on a branch an entry at or above the key is enough to go
    // down.
    std::snprintf(text, sizeof text, "no entry %s the key", v.leaf ? "equals" : "is at or above");
  } else if (v.leaf) {
    std::snprintf(text, sizeof text, "entry %d equals the key: record %d", v.result, v.next);
  } else {
    std::snprintf(text, sizeof text, "entry %d: child %d", v.result, v.next);
  }
  return text;
}

Json report_json(const LookupReport& r, const ProgramOutcome& program) {
  Json j = {{"program", r.program},
            {"node_dir", r.node_dir},
            {"read_only", true},
            {"exact_only_while_files_unchanged", true}};
  j["configuration"] = {{"user_file_name", r.user_file_name},
                        {"data_directory", r.data_directory},
                        {"data_dir", r.data_dir},
                        {"user_file_path", r.user_file_path},
                        {"lock_file_path", r.lock_file_path},
                        {"caller_name", r.caller_name}};
  Json files = Json::array();
  for (const NamedFile& f : r.files) files.push_back(file_json(f));
  j["files"] = files;
  // user_index_no stays -1 until the file sets are open and the lookup begins. After a fatal stop
  // in the search it is already set, so the nodes visited up to then are still reported.
  if (r.user_index_no >= 0) {
    j["open"] = {{"user_file_no", r.user_file_no}, {"user_index_no", r.user_index_no}};
    j["name_key"] = {{"text", shown(r.name_key)}, {"hex", hex(r.name_key)}};
    Json nodes = Json::array();
    for (const NodeVisit& v : r.visits) {
      Json n = {{"position", v.position}, {"leaf", v.leaf}, {"entries", v.entry_count}};
      // Entries count from 1, so only a positive result has a key to show; otherwise "entry" is
      // null and "move_right" tells the two negative results apart.
      if (v.result > 0) {
        n["entry"] = v.result;
        n["entry_key"] = shown(v.entry_key);
      } else {
        n["entry"] = nullptr;
      }
      n["move_right"] = v.result == -1;
      n["next"] = v.next;
      nodes.push_back(n);
    }
    j["search"] = {{"index", "user_index"}, {"root", r.root}, {"nodes", nodes}};
    if (!r.key_below.empty()) j["search"]["name_below"] = shown(name_of_key(r.key_below));
    if (!r.key_above.empty()) j["search"]["name_above"] = shown(name_of_key(r.key_above));
    // Set only when a leaf entry equalled the key; 0 means the search never named a record.
    if (r.record_position != 0) {
      Json rec = {{"position", r.record_position}, {"read", r.checks.read},
                  {"deleted", r.checks.deleted}};
      if (r.checks.key_checked) {
        rec["key_rebuilt"] = shown(r.checks.rebuilt_key);
        rec["key_matches"] = r.checks.key_matches;
      }
      j["record"] = rec;
    }
  }
  j["outcome"] = {{"step", r.failed == LookupStep::done ? "done" : lookup_step_name(r.failed)},
                  {"isam_error", r.isam_error},
                  {"isam_error_file", r.isam_error_file},
                  {"fatal", r.fatal},
                  {"found", r.found},
                  {"reason", lookup_reason(r)}};
  j["program_prints"] = program.prints;
  j["program_status"] = program.status;
  if (program.status == 0) j["bulletin"] = {{"from", r.from}, {"calls", r.calls}};
  return j;
}

void report_text(Output& out, const LookupReport& r, const ProgramOutcome& program) {
  out.text("What %s does for the last caller of node %s\n", r.program.c_str(),
           r.node_dir.c_str());
  out.text("(every file is opened read-only; exact only while no other node changes them)\n\n");
  out.text("Configuration\n");
  // When a configuration file could not be opened its fields are still empty, so they are left out
  // here instead of being shown as empty names.
  if (r.failed != LookupStep::bbs_config) {
    out.text("  QORBBS.CNF  user_file_name (offset 163): \"%s\"\n", shown(r.user_file_name).c_str());
    out.text("              data_directory (offset 232): \"%s\"\n", shown(r.data_directory).c_str());
    out.text("  user file set: \"%s\"\n", shown(r.user_file_path).c_str());
  }
  if (r.failed != LookupStep::bbs_config && r.failed != LookupStep::menu_config) {
    out.text("  QORMENU.CNF caller_name (offset 32): \"%s\"\n", shown(r.caller_name).c_str());
  }
  out.text("\nFiles\n");
  for (const NamedFile& f : r.files) file_text(out, f);
  if (r.user_index_no >= 0) {
    out.text("\nOpen: %s; the caller is searched for in user_index\n",
             r.multi_node ? "the lock file set and the user file set (its data file, its index "
                            "file and four indexes) opened"
                          : "the user file set (its data file, its index file and four indexes) "
                            "opened");
    out.text("\nName key (32 bytes): \"%s\"\n  hex %s\n", shown(r.name_key).c_str(),
             hex(r.name_key).c_str());
    out.text("\nSearch of user_index from the root at %d\n", r.root);
    for (const NodeVisit& v : r.visits) {
      out.text("  node %d, %s, %d entries: %s\n", v.position, v.leaf ? "leaf" : "branch",
               v.entry_count, visit_action(v).c_str());
    }
    if (!r.key_below.empty() || !r.key_above.empty()) {
      out.text("  nearest names in that leaf: %s\n", neighbours_text(r).c_str());
    }
    if (r.record_position != 0) {
      // read is tested first: deleted keeps its false when the bytes could not be read, and would
      // otherwise pass for "not deleted".
      out.text("\nRecord at %d: %s", r.record_position,
               !r.checks.read        ? "cannot be read"
               : r.checks.deleted    ? "marked deleted"
                                     : "not deleted");
      if (r.checks.key_checked && r.checks.read) {
        out.text("; key rebuilt from it %s the key searched for",
                 r.checks.key_matches ? "equals" : "DIFFERS from");
      }
      out.text("\n");
    }
  }
  out.text("\nOutcome: ");
  if (r.failed == LookupStep::done) {
    out.text("the caller is found\n");
  } else {
    out.text("stopped %s: %s\n", lookup_step_name(r.failed), lookup_reason(r).c_str());
  }
  // This can follow a "stopped" outcome: for a caller not found the text gives the reason and then
  // still says what is written to the bulletins.
  if (program.status == 0) {
    out.text("%s rewrites the bulletins (unless the caller already heads them) with\n"
             "  From \"%s\", Total Calls %d\n",
             r.program.c_str(), shown(r.from).c_str(), r.calls);
  } else {
    out.text("%s prints \"%s\" and ends with status %d\n", r.program.c_str(),
             program.prints.c_str(), program.status);
  }
}

}  // namespace

// Gathers everything into one LookupReport first and only then renders it, so the text and the
// JSON rest on the same facts and the same ProgramOutcome.
int lookup_command(const Arguments& args) {
  ParsedOptions options;
  int status = kExitUsage;
  if (!parse_command_line("lookup", args, kLookupOptions, 1, &options, &status)) return status;
  const bool single = options.has("--single");
  Output out(options.has("--json"));
  LookupReport report;
  // explain_lookup resets the report before filling it, so the bulletin's files may be added only
  // after this call.
  explain_lookup(single ? EngineVariant::single_user : EngineVariant::shared_access,
                 options.operands[0], report);
  // The bulletin pair the run would write, and whether DOS under DOSBox
  // sees the twin by the name the program gives it.
  const std::string bulletin = options.value("--bulletin");
  // Without --bulletin this counts as true, which keeps the warning away. By the 8.3 rule NEWS.TX
  // passes, as its twin is NEWS.TXG, but NEWS.TXT does not, as NEWS.TXTG has four characters after
  // the dot.
  const bool twin_83 = bulletin.empty() || host::twin_is_83_name(bulletin.c_str());
  if (!bulletin.empty()) {
    report.files.push_back({"plain bulletin", host::explain_dos_path(bulletin)});
    report.files.push_back({"ANSI twin", host::explain_dos_path(bulletin + "G")});
  }
  const std::string twin_warning =
      "warning: the twin " + shown(bulletin) + "G is not an 8.3 name: DOS under DOSBox "
      "sees it only through an alias\n";
  const ProgramOutcome program = program_outcome(report);
  if (out.json()) {
    // Assigns the whole document, so twin_is_8_3 has to be added afterwards or it would be lost.
    out.document() = report_json(report, program);
    if (!bulletin.empty()) out.document()["twin_is_8_3"] = twin_83;
  } else {
    report_text(out, report, program);
    // Printed through "%s" because the warning holds the path the user gave, in which a percent
    // sign must not act as a format.
    if (!twin_83) out.text("%s", twin_warning.c_str());
  }
  // A caller not found is still kExitDone. An unreadable index node gives kExitUsage, although the
  // program itself would end with status 0 there.
  return out.finish(ran_to_end(report) ? kExitDone : kExitUsage);
}

}  // namespace inspect
