// tobrax-mkset: builds BBS user file sets, the lock file set and a node
// directory's configuration records.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/drive_map.h"
#include "tools/userset_builder.h"

namespace {

constexpr const char* kUsage =
    "usage: tobrax-mkset users (--csv FILE | --synthetic N) [options] BASE\n"
    "       tobrax-mkset lock [--records N] [--mode N] [--node-size N] DIR\n"
    "       tobrax-mkset node --user-file NAME --data-dir DIR --caller NAME NODE_DIR\n"
    "\n"
    "users   writes BASE.DAT (414-byte user records) and BASE.IDX (user_index,\n"
    "        level_index, handle_index, sequence_idx).\n"
    "  --csv FILE            users from CSV: header line with the columns\n"
    "                        first,last,handle,level,calls,from[,deleted]\n"
    "  --synthetic N         N deterministic synthetic users\n"
    "  --seed N              variant of the synthetic users (default 1)\n"
    "  --deleted-every N     synthetic: every N-th user is marked deleted\n"
    "  --node-size N         bytes per index node, at most 1024 (default 1024)\n"
    "  --compression N       0, 4 (leading bytes), 8 (trailing blanks) or 12\n"
    "  --backward            compare keys from the last byte (key type 1)\n"
    "  --entries-per-node N  at most N entries per node (2 or more), for tall trees\n"
    "  --unindex-deleted     leave deleted records out of the indexes\n"
    "  --mode N              mode word stored in every header (default 0)\n"
    "  --split leaf|branch   leave a split half done: the parent of the node\n"
    "                        that split does not know its new right sibling\n"
    "  --split-indexes MASK  indexes left mid-split, bit i = index i (default 15)\n"
    "  --names-as-given      store first and last names without upper-casing\n"
    "  --pad-from            pad each from text with blanks to 25 characters,\n"
    "                        the width of the bulletin's From column\n"
    "lock    writes DIR/DUMMYLOK.DAT, a data file of 128-byte records.\n"
    "  --records N           zero-filled records (default 0)\n"
    "node    writes NODE_DIR/QORBBS.CNF and NODE_DIR/QORMENU.CNF.\n"
    "\n"
    "Numbers may be given in decimal or as 0x hex. Exit status: 0 done,\n"
    "1 the files could not be built, 2 usage error.\n";

int usage_error(const std::string& what) {
  std::fprintf(stderr, "tobrax-mkset: %s\n\n%s", what.c_str(), kUsage);
  return 2;
}

int failed(const std::string& what) {
  std::fprintf(stderr, "tobrax-mkset: %s\n", what.c_str());
  return 1;
}

bool to_number(const char* text, long min, long max, long& value) {
  errno = 0;
  char* end = nullptr;
  value = std::strtol(text, &end, 0);
  return errno == 0 && end != text && *end == '\0' && value >= min && value <= max;
}

// Walks the arguments after the subcommand: options with their values, then
// exactly one operand.
struct Args {
  std::vector<std::string> list;
  size_t at = 0;
  std::string operand;
  std::string error;

  bool next_option(std::string& name) {
    while (at < list.size()) {
      const std::string& a = list[at++];
      if (a.rfind("--", 0) == 0) {
        name = a;
        return true;
      }
      if (!operand.empty()) error = "more than one operand: " + a;
      operand = a;
    }
    return false;
  }
  bool value(std::string& out) {
    if (at >= list.size()) return false;
    out = list[at++];
    return true;
  }
};

bool number_option(Args& args, const std::string& name, long min, long max,
                   long& value) {
  std::string text;
  if (!args.value(text) || !to_number(text.c_str(), min, max, value)) {
    args.error = name + " needs a number from " + std::to_string(min) + " to " +
                 std::to_string(max);
    return false;
  }
  return true;
}

int make_users(Args& args) {
  tools::UsersetOptions o;
  tools::SyntheticOptions synth;
  std::string csv;
  long synthetic = -1;
  std::string name;
  long n = 0;
  while (args.error.empty() && args.next_option(name)) {
    if (name == "--csv") {
      if (!args.value(csv)) args.error = "--csv needs a file";
    } else if (name == "--synthetic") {
      number_option(args, name, 0, 10000000, synthetic);
    } else if (name == "--seed") {
      if (number_option(args, name, 0, 0x7FFFFFFF, n)) synth.seed = static_cast<uint32_t>(n);
    } else if (name == "--deleted-every") {
      if (number_option(args, name, 0, 0x7FFFFFFF, n)) synth.deleted_every = static_cast<uint32_t>(n);
    } else if (name == "--node-size") {
      if (number_option(args, name, 15, 1024, n)) o.node_size = static_cast<uint16_t>(n);
    } else if (name == "--compression") {
      if (number_option(args, name, 0, 12, n)) o.compression = static_cast<uint8_t>(n);
    } else if (name == "--backward") {
      o.backward_keys = true;
    } else if (name == "--entries-per-node") {
      if (number_option(args, name, 2, 10000, n)) o.entries_per_node = static_cast<int>(n);
    } else if (name == "--unindex-deleted") {
      o.index_deleted = false;
    } else if (name == "--mode") {
      if (number_option(args, name, 0, 0xFFFF, n)) o.mode = static_cast<uint16_t>(n);
    } else if (name == "--split") {
      std::string kind;
      args.value(kind);
      if (kind == "leaf") o.split = tools::SplitState::leaf_split;
      else if (kind == "branch") o.split = tools::SplitState::branch_split;
      else args.error = "--split needs leaf or branch";
    } else if (name == "--split-indexes") {
      if (number_option(args, name, 0, 15, n)) o.split_indexes = static_cast<unsigned>(n);
    } else if (name == "--names-as-given") {
      o.names_as_given = true;
    } else if (name == "--pad-from") {
      o.from_width = tools::kFromColumnWidth;
    } else {
      args.error = "unknown option " + name;
    }
  }
  if (!args.error.empty()) return usage_error(args.error);
  if (args.operand.empty()) return usage_error("users needs BASE");
  if (csv.empty() == (synthetic < 0)) return usage_error("give one of --csv and --synthetic");

  std::string e;
  tools::UsersetReport report;
  if (!csv.empty()) {
    std::vector<tools::User> users;
    e = tools::read_users_csv(csv, users);
    if (e.empty()) e = tools::build_userset(args.operand, users, o, &report);
  } else {
    e = tools::build_synthetic_userset(args.operand, static_cast<uint32_t>(synthetic),
                                       o, synth, &report);
  }
  if (!e.empty()) return failed(e);
  std::printf("%s: %zu records; %s:", report.data_path.c_str(),
              report.record_positions.size(), report.index_path.c_str());
  for (int i = 0; i < tools::kUserIndexCount; ++i)
    std::printf(" %s %zu keys in %zu levels%s", tools::user_index_name(i),
                report.indexes[i].key_count, report.indexes[i].levels.size(),
                i + 1 < tools::kUserIndexCount ? "," : "\n");
  return 0;
}

int make_lock(Args& args) {
  tools::LockSetOptions o;
  std::string name;
  long n = 0;
  while (args.error.empty() && args.next_option(name)) {
    if (name == "--records") {
      if (number_option(args, name, 0, 1000000, n)) o.records = static_cast<uint32_t>(n);
    } else if (name == "--mode") {
      if (number_option(args, name, 0, 0xFFFF, n)) o.mode = static_cast<uint16_t>(n);
    } else if (name == "--node-size") {
      if (number_option(args, name, 0, 0xFFFF, n)) o.node_size = static_cast<uint16_t>(n);
    } else {
      args.error = "unknown option " + name;
    }
  }
  if (!args.error.empty()) return usage_error(args.error);
  if (args.operand.empty()) return usage_error("lock needs DIR");
  const std::string e = tools::build_lock_set(args.operand, o);
  return e.empty() ? 0 : failed(e);
}

// The data directory is stored as given; when its drive is unmapped for a
// reason the drive map knows, the programs would not find the user file set.
void warn_about_drive(const std::string& dos_path) {
  if (dos_path.size() < 2 || dos_path[1] != ':') return;
  char why[512];
  if (host::drive_problem_text(dos_path[0], why, sizeof why)) {
    std::fprintf(stderr, "tobrax-mkset: warning: drive %c: of %s: %s\n",
                 dos_path[0] & ~0x20, dos_path.c_str(), why);
  }
}

int make_node(Args& args) {
  std::string user_file, data_dir, caller;
  bool have_user_file = false, have_data_dir = false, have_caller = false;
  std::string name;
  while (args.error.empty() && args.next_option(name)) {
    bool* have = name == "--user-file" ? &have_user_file
                 : name == "--data-dir" ? &have_data_dir
                 : name == "--caller"   ? &have_caller
                                        : nullptr;
    std::string* target = name == "--user-file" ? &user_file
                          : name == "--data-dir" ? &data_dir
                                                 : &caller;
    if (have == nullptr) args.error = "unknown option " + name;
    else if (!args.value(*target)) args.error = name + " needs a value";
    else *have = true;
  }
  if (!args.error.empty()) return usage_error(args.error);
  if (args.operand.empty()) return usage_error("node needs NODE_DIR");
  if (!have_user_file || !have_data_dir || !have_caller)
    return usage_error("node needs --user-file, --data-dir and --caller");
  const std::string e = tools::write_node_configs(args.operand, user_file, data_dir, caller);
  if (!e.empty()) return failed(e);
  warn_about_drive(data_dir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage_error("no subcommand");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  Args args;
  args.list.assign(argv + 2, argv + argc);
  if (command == "users") return make_users(args);
  if (command == "lock") return make_lock(args);
  if (command == "node") return make_node(args);
  return usage_error("unknown subcommand " + command);
}
