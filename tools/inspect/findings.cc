/*
 * Counts the findings of a walk and reports them as text or JSON. damage and note differ only in
 * the flag they pass to add, which counts the finding, checks the limit for its kind, and then
 * prints one line at once or appends one object to listed_.
 */
#include "tools/inspect/findings.h"

namespace inspect {

namespace {

const char* where_name(Where where) {
  switch (where) {
    case Where::header: return "header";
    case Where::node: return "node";
    case Where::record: return "record";
  }
  return "";
}

}  // namespace

void Findings::damage(const FindingPlace& place, const std::string& what) {
  add(true, place, what);
}

void Findings::note(const FindingPlace& place, const std::string& what) {
  add(false, place, what);
}

void Findings::add(bool is_damage, const FindingPlace& place, const std::string& what) {
  ++(is_damage ? damage_ : notes_);
  long& shown = is_damage ? shown_damage_ : shown_notes_;
  // The total has already gone up, so not_shown stays right: with max_ 2, a third damage leaves
  // damage_ at 3 and shown_damage_ at 2.
  if (shown >= max_) return;
  ++shown;
  const char* kind = is_damage ? "damage" : "note";
  if (out_.json()) {
    Json f = Json::object();
    f["kind"] = kind;
    f["file"] = place.file;
    f["index"] = place.index.empty() ? Json(nullptr) : Json(place.index);
    f["where"] = where_name(place.where);
    f["position"] = place.where == Where::header ? Json(nullptr) : Json(place.position);
    f["what"] = what;
    listed_.push_back(std::move(f));
    return;
  }
  const std::string position =
      place.where == Where::header ? std::string() : std::to_string(place.position);
  out_.text("%s: %s%s%s %s%s%s: %s\n", kind, place.file.c_str(), place.index.empty() ? "" : " ",
            place.index.c_str(), where_name(place.where), position.empty() ? "" : " ",
            position.c_str(), what.c_str());
}

}  // namespace inspect
