/*
 * Supplies the wording the text and JSON reports share: a phrase for each lookup step, fit to
 * follow "stopped", and paths with separators as the host writes them.
 */
#include "tools/inspect/lookup_report.h"

#include <algorithm>

namespace inspect {

const char* lookup_step_name(LookupStep step) {
  switch (step) {
    case LookupStep::bbs_config: return "reading QORBBS.CNF";
    case LookupStep::menu_config: return "reading QORMENU.CNF";
    case LookupStep::engine_start: return "starting the engine";
    case LookupStep::lock_probe: return "finding DUMMYLOK.DAT";
    case LookupStep::lock_open: return "opening the lock file set";
    case LookupStep::user_open: return "opening the user file set";
    case LookupStep::search: return "searching user_index";
    case LookupStep::record: return "reading and checking the record";
    case LookupStep::done: return "done";
  }
  return "";
}

std::string shown_path(std::string path) {
  // "/srv/bbs\QORBBS.CNF" becomes "/srv/bbs/QORBBS.CNF", while "C:\BBS" does not start with a
  // slash and keeps its backslash.
  if (path.empty() || path[0] != '/') return path;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace inspect
