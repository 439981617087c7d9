// tobrax-inspect tree BASE [--index NAME]: the shape of each index, level by
// level from the root: nodes, entries, how full the nodes are (fill: entry
// bytes of the bytes entries may take), what the entries store of their
// plain size (stored: below 100% where compression saves), and the half-done
// splits met. The walk is the one
// check makes; damage it meets is counted and makes the status 1.
#include <map>
#include <string>
#include <vector>

#include "isam/header_format.h"
#include "isam/inspect_view.h"
#include "tools/inspect/commands.h"
#include "tools/inspect/engine_stop.h"
#include "tools/inspect/index_member.h"
#include "tools/inspect/index_walk.h"
#include "tools/inspect/options.h"
#include "tools/inspect/output.h"
#include "tools/inspect/user_set.h"

namespace inspect {

namespace {

// Sums over the nodes of one level. Ratios are formed from these totals when shown, so large nodes
// weigh more than small ones.
struct LevelShape {
  bool leaf = false;
  int64_t nodes = 0;
  int64_t entries = 0;
  int64_t used_bytes = 0;
  int64_t capacity = 0;
  int64_t full_size = 0;
  int64_t half_done_splits = 0;
};

// Collects the walk's nodes by depth. One observer serves one index, since nothing resets the
// totals.
class ShapeObserver : public WalkObserver {
 public:
  // Just the number of findings is kept; their texts are dropped.
  void damage(int64_t, const std::string&) override { ++damage_; }
  void note(int64_t, const std::string&) override {}
  void walked(const WalkedNode& node) override {
    // Depth counts from 0 at the root. The vector must grow before the reference below is taken,
    // as resizing can move its elements.
    if (node.depth >= static_cast<int>(levels_.size())) levels_.resize(static_cast<size_t>(node.depth) + 1);
    LevelShape& level = levels_[static_cast<size_t>(node.depth)];
    level.leaf = node.leaf;
    ++level.nodes;
    level.entries += node.entries;
    level.used_bytes += node.used_bytes;
    level.capacity += node.capacity;
    level.full_size += node.full_size;
    // A node the walk reports as not named is a half-done split; it still counts among the level's
    // nodes and entries.
    if (!node.named) ++level.half_done_splits;
  }

  const std::vector<LevelShape>& levels() const { return levels_; }
  long damage_count() const { return damage_; }

 private:
  std::vector<LevelShape> levels_;
  long damage_ = 0;
};

// An empty whole gives 0.0, so a level without capacity never divides by zero.
double ratio(int64_t part, int64_t whole) {
  return whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole);
}

const char* compression_name(uint8_t key_type) {
  // Two bits select the compression and the others are masked off: 0x0D gives 0x0C, both kinds,
  // while 0x11 gives 0, none.
  switch (key_type & 0x0C) {
    case 0x04: return "leading bytes";
    case 0x08: return "trailing blanks";
    case 0x0C: return "leading bytes and trailing blanks";
    default: return "none";
  }
}

// Shows one index; returns the damage its walk met.
long show_index(Output& out, const UserSet& set, int i, NodeMap* map, Json& indexes) {
  // The index's place i in the set and its key number in the engine differ in use: names and
  // checks go by i, the header by key_number.
  const IndexInfo info = index_info(set, i);
  const uint8_t* h = inspect_header(command_engine(), info.key_number);
  Json j = Json::object();
  j["name"] = user_index_name(i);
  j["root"] = info.root;
  j["key_length"] = info.key_length;
  j["compression"] = compression_name(hdr_key_type(h));
  // The mask drops bit 0x10, so types 0x01 and 0x11 both count as backward, but 0x05 does not.
  j["backward_keys"] = (hdr_key_type(h) & 0xEF) == 1;
  out.text("%s: root %u, key length %d, compression %s%s\n", user_index_name(i), info.root,
           info.key_length, compression_name(hdr_key_type(h)),
           (hdr_key_type(h) & 0xEF) == 1 ? ", keys compared from the last byte" : "");
  const std::vector<std::string> problems = index_member_problems(set, i);
  // Without a node map or with a bad index definition there is no walk, yet the index keeps its
  // entry in the JSON, with empty levels.
  if (map == nullptr || !problems.empty()) {
    for (const std::string& p : problems) out.text("  not walked: %s\n", p.c_str());
    j["walked"] = false;
    j["levels"] = Json::array();
    indexes.push_back(std::move(j));
    // A missing map counts as one finding beside the problems, so the total cannot be 0 here: two
    // problems and no map give 3.
    return static_cast<long>(problems.size()) + (map == nullptr ? 1 : 0);
  }
  // The walk's result is ignored because the observer has already counted the damage.
  ShapeObserver shape;
  (void)walk_index(info, *map, shape);
  Json levels = Json::array();
  out.text("  %-6s %-8s %10s %12s %7s %8s %10s\n", "level", "kind", "nodes", "entries", "fill",
           "stored", "half-done");
  // Levels are shown from 1, the root's, though depth starts at 0.
  int number = 1;
  for (const LevelShape& level : shape.levels()) {
    const double fill = ratio(level.used_bytes, level.capacity);
    // Both ratios share the used bytes: 300 used of 400 available and 500 uncompressed give fill
    // 0.75 and stored 0.6. JSON keeps these fractions; the text shows 75.0% and 60.0%.
    const double stored = ratio(level.used_bytes, level.full_size);
    out.text("  %-6d %-8s %10lld %12lld %6.1f%% %7.1f%% %10lld\n", number,
             level.leaf ? "leaves" : "branches", static_cast<long long>(level.nodes),
             static_cast<long long>(level.entries), 100.0 * fill, 100.0 * stored,
             static_cast<long long>(level.half_done_splits));
    Json l = Json::object();
    l["level"] = number;
    l["leaf"] = level.leaf;
    l["nodes"] = level.nodes;
    l["entries"] = level.entries;
    l["fill"] = fill;
    l["stored_of_uncompressed"] = stored;
    l["half_done_splits"] = level.half_done_splits;
    levels.push_back(std::move(l));
    ++number;
  }
  if (shape.damage_count() > 0) {
    out.text("  damage met: %ld findings (tobrax-inspect check shows them)\n", shape.damage_count());
  }
  j["walked"] = true;
  j["damage"] = shape.damage_count();
  j["levels"] = std::move(levels);
  indexes.push_back(std::move(j));
  return shape.damage_count();
}

}  // namespace

// Options and the index name are checked before the set is opened, so a usage error returns with
// nothing to close.
int tree_command(const Arguments& args) {
  static constexpr KnownOption kOptions[] = {kJsonOption, kIndexOption};
  ParsedOptions options;
  int status = kExitUsage;
  if (!parse_command_line("tree", args, kOptions, 1, &options, &status)) return status;
  // -1 selects every index; otherwise it is the one place in the set to show.
  int only = -1;
  if (options.has("--index")) {
    only = find_user_index(options.value("--index"));
    if (only < 0) return usage_error("tree", "no index named '" + options.value("--index") + "'");
  }
  UserSet set;
  if (!open_user_set(options.operands[0], &set)) return kExitUsage;
  Output out(options.has("--json"));
  // One map serves all the indexes shown and stays owned here. When it is null, each of them is
  // reported as not walked.
  std::unique_ptr<NodeMap> map = index_node_map(set);
  for (const std::string& p : index_file_problems(set)) out.text("index file: %s\n", p.c_str());
  Json indexes = Json::array();
  long damage = 0;
  bool first = true;
  for (int i = 0; i < set.index_count; ++i) {
    // Skipped indexes add no damage, so with --index the exit status speaks for the chosen index
    // alone.
    if (only >= 0 && i != only) continue;
    if (!first) out.text("\n");
    first = false;
    damage += show_index(out, set, i, map.get(), indexes);
  }
  out.document()["command"] = "tree";
  out.document()["base"] = set.base;
  // Read from the engine's header while the set is still open, hence before close_user_set.
  out.document()["node_size"] = hdr_node_size(inspect_header(command_engine(), set.index_file));
  out.document()["indexes"] = std::move(indexes);
  out.document()["damage"] = damage;
  close_user_set();
  // Any finding selects kExitDamage, but finish returns kExitUsage instead if standard output
  // could not be written.
  return out.finish(damage == 0 ? kExitDone : kExitDamage);
}

}  // namespace inspect
