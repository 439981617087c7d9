// The findings of a walk over a user file set: damage (a state no sound set
// is in) and notes (a state other nodes leave for a moment while they change
// the files, such as a half-done split). Each finding names the file, the
// index (if any), where in the file (a node, a record or the header) and
// what is wrong. The first `max` findings of damage and the first `max` notes
// are printed as they are met (human text) or kept for the JSON document, so
// that notes never crowd damage out; the rest are only counted.
#pragma once

#include <cstdint>
#include <string>

#include "tools/inspect/output.h"

namespace inspect {

enum class Where { header, node, record };

struct FindingPlace {
  std::string file;   // "USERS.IDX"
  std::string index;  // "user_index", or empty
  Where where = Where::header;
  int64_t position = 0;  // node or record position
};

class Findings {
 public:
  Findings(Output& out, long max) : out_(out), max_(max) {}

  void damage(const FindingPlace& place, const std::string& what);
  void note(const FindingPlace& place, const std::string& what);

  long damage_count() const { return damage_; }
  long note_count() const { return notes_; }
  long max() const { return max_; }
  // The findings met beyond the first max of their kind.
  long not_shown() const { return damage_ + notes_ - shown_damage_ - shown_notes_; }
  // The JSON array of the findings shown.
  Json& listed() { return listed_; }

 private:
  void add(bool is_damage, const FindingPlace& place, const std::string& what);

  Output& out_;
  long max_;
  long damage_ = 0;
  long notes_ = 0;
  long shown_damage_ = 0;
  long shown_notes_ = 0;
  Json listed_ = Json::array();
};

}  // namespace inspect
