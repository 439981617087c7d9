// tobrax-mkset: builds BBS user file sets, the lock file set and a node
// directory's configuration records.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/drive_map.h"
#include "tools/options.h"
#include "tools/userset_builder.h"

namespace {

// The ranges and defaults named here are set elsewhere, in the number() calls and the option
// structs, so a change there needs one here. Help prints this on standard output, a usage error on
// standard error.
constexpr const char* kUsage =
    "usage: tobrax-mkset users (--csv FILE | --synthetic N) [options] BASE\n"
    "       tobrax-mkset lock [--records N] [--mode N] [--node-size N] DIR\n"
    "       tobrax-mkset node --user-file NAME --data-dir DIR --caller NAME NODE_DIR\n"
    "       tobrax-mkset --version\n"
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

// Returns the exit status, so that a caller can print and leave in one statement.
int usage_error(const std::string& what) {
  std::fprintf(stderr, "tobrax-mkset: %s\n\n%s", what.c_str(), kUsage);
  return 2;
}

// For a command line that was sound but whose files could not be built, so the usage text is left
// out.
int failed(const std::string& what) {
  std::fprintf(stderr, "tobrax-mkset: %s\n", what.c_str());
  return 1;
}

// The options of a subcommand (the tools' shared parser) and its one
// operand; number options read as they are asked for.
struct Args {
  // Holds the words after the subcommand; main fills it before parse() is called.
  tools::Arguments list;
  tools::ParsedOptions parsed;
  std::string operand;
  // Empty while all is well. Once it is set, number() does nothing, so the first trouble found is
  // the one reported.
  std::string error;

  // A missing operand is no error here: operand stays empty, and each subcommand says in its own
  // words what it needs.
  bool parse(std::span<const tools::KnownOption> known) {
    if (!tools::parse_options(list, known, &parsed, &error)) return false;
    if (parsed.operands.size() > 1) error = "more than one operand: " + parsed.operands[1];
    if (!parsed.operands.empty()) operand = parsed.operands[0];
    return error.empty();
  }
  bool has(std::string_view name) const { return parsed.has(name); }
  // false (and the error set) when the option is given but not a number in
  // [min, max]; value keeps its default when the option is not given.
  template <typename T>
  bool number(std::string_view name, long min, long max, T& value) {
    // The result is also false when the option is absent or an earlier error stands, so it does
    // not tell a bad number by itself. Callers make all their calls and then test error once.
    long n = 0;
    if (!error.empty() || !parsed.has(name)) return false;
    if (!tools::number_option(parsed, name, min, max, 0, &n, &error)) return false;
    // The cast is unchecked, so min and max must lie within what T can hold.
    value = static_cast<T>(n);
    return true;
  }
};

// In these tables true marks an option that takes a value. An option must be listed here and also
// be read in the subcommand's function, under the same spelling.
constexpr tools::KnownOption kUsersOptions[] = {
    {"--csv", true},          {"--synthetic", true},     {"--seed", true},
    {"--deleted-every", true}, {"--node-size", true},    {"--compression", true},
    {"--backward", false},    {"--entries-per-node", true}, {"--unindex-deleted", false},
    {"--mode", true},         {"--split", true},         {"--split-indexes", true},
    {"--names-as-given", false}, {"--pad-from", false}};
constexpr tools::KnownOption kLockOptions[] = {
    {"--records", true}, {"--mode", true}, {"--node-size", true}};
constexpr tools::KnownOption kNodeOptions[] = {
    {"--user-file", true}, {"--data-dir", true}, {"--caller", true}};

// Collects all options first and builds only when no error is left, so a bad command line writes
// no files. Options that are not given keep the defaults of UsersetOptions and SyntheticOptions.
int make_users(Args& args) {
  tools::UsersetOptions o;
  tools::SyntheticOptions synth;
  // -1 means not given, because 0 is a valid number of synthetic users.
  long synthetic = -1;
  if (args.parse(kUsersOptions)) {
    args.number("--synthetic", 0, 10000000, synthetic);
    args.number("--seed", 0, 0x7FFFFFFF, synth.seed);
    args.number("--deleted-every", 0, 0x7FFFFFFF, synth.deleted_every);
    args.number("--node-size", 15, 1024, o.node_size);
    args.number("--compression", 0, 12, o.compression);
    args.number("--entries-per-node", 2, 10000, o.entries_per_node);
    args.number("--mode", 0, 0xFFFF, o.mode);
    // Four bits, one for each index: 5 selects indexes 0 and 2, and 15 selects all four.
    args.number("--split-indexes", 0, 15, o.split_indexes);
    if (args.has("--backward")) o.backward_keys = true;
    if (args.has("--unindex-deleted")) o.index_deleted = false;
    if (args.has("--names-as-given")) o.names_as_given = true;
    if (args.has("--pad-from")) o.from_width = tools::kFromColumnWidth;
    if (args.has("--split")) {
      const std::string kind = args.parsed.value("--split");
      if (kind == "leaf") o.split = tools::SplitState::leaf_split;
      else if (kind == "branch") o.split = tools::SplitState::branch_split;
      else if (args.error.empty()) args.error = "--split needs leaf or branch";
    }
  }
  const std::string csv = args.parsed.value("--csv");
  if (!args.error.empty()) return usage_error(args.error);
  if (args.operand.empty()) return usage_error("users needs BASE");
  // The two tests are equal when both sources are given or when neither is; exactly one must be.
  // An empty --csv value counts as not given.
  if (csv.empty() == (synthetic < 0)) return usage_error("give one of --csv and --synthetic");

  std::string e;
  tools::UsersetReport report;
  if (!csv.empty()) {
    std::vector<tools::User> users;
    e = tools::read_users_csv(csv, users);
    // Runs only when the CSV was read without error, so a bad file never leads to a set built from
    // part of its users.
    if (e.empty()) e = tools::build_userset(args.operand, users, o, &report);
  } else {
    // The range check above allows 0 to 10000000, and -1 cannot get here, so the cast to unsigned
    // keeps the value.
    e = tools::build_synthetic_userset(args.operand, static_cast<uint32_t>(synthetic),
                                       o, synth, &report);
  }
  if (!e.empty()) return failed(e);
  // The report is read only after the build succeeded. The loop below puts a comma between indexes
  // and a line feed after the last, which makes the summary one line.
  std::printf("%s: %zu records; %s:", report.data_path.c_str(),
              report.record_positions.size(), report.index_path.c_str());
  for (int i = 0; i < tools::kUserIndexCount; ++i)
    std::printf(" %s %zu keys in %zu levels%s", tools::user_index_name(i),
                report.indexes[i].key_count, report.indexes[i].levels.size(),
                i + 1 < tools::kUserIndexCount ? "," : "\n");
  return 0;
}

// Follows the same order as make_users: gather, check, then build. Success prints nothing.
int make_lock(Args& args) {
  tools::LockSetOptions o;
  if (args.parse(kLockOptions)) {
    args.number("--records", 0, 1000000, o.records);
    args.number("--mode", 0, 0xFFFF, o.mode);
    args.number("--node-size", 0, 0xFFFF, o.node_size);
  }
  if (!args.error.empty()) return usage_error(args.error);
  if (args.operand.empty()) return usage_error("lock needs DIR");
  const std::string e = tools::build_lock_set(args.operand, o);
  return e.empty() ? 0 : failed(e);
}

// The data directory is stored as given; when its drive is unmapped for a
// reason the drive map knows, the programs would not find the user file set.
void warn_about_drive(const std::string& dos_path) {
  // A path without a drive letter and colon has no drive to ask about.
  if (dos_path.size() < 2 || dos_path[1] != ':') return;
  char why[512];
  if (host::drive_problem_text(dos_path[0], why, sizeof why)) {
    // Clearing bit 0x20 turns a lower-case letter into a capital: d is 0x64 and becomes 0x44, D.
    std::fprintf(stderr, "tobrax-mkset: warning: drive %c: of %s: %s\n",
                 dos_path[0] & ~0x20, dos_path.c_str(), why);
  }
}

int make_node(Args& args) {
  // The result can be dropped because the error is tested below, before anything is written.
  args.parse(kNodeOptions);
  const bool have_user_file = args.has("--user-file");
  const bool have_data_dir = args.has("--data-dir");
  const bool have_caller = args.has("--caller");
  const std::string user_file = args.parsed.value("--user-file");
  const std::string data_dir = args.parsed.value("--data-dir");
  const std::string caller = args.parsed.value("--caller");
  if (!args.error.empty()) return usage_error(args.error);
  if (args.operand.empty()) return usage_error("node needs NODE_DIR");
  // Tests presence, not content: an option given with an empty value passes and is handed to
  // write_node_configs as it is.
  if (!have_user_file || !have_data_dir || !have_caller)
    return usage_error("node needs --user-file, --data-dir and --caller");
  const std::string e = tools::write_node_configs(args.operand, user_file, data_dir, caller);
  if (!e.empty()) return failed(e);
  // Comes after the files are written and leaves the exit status at 0, since the drive may be
  // mapped later, before the programs run.
  warn_about_drive(data_dir);
  return 0;
}

}  // namespace

// Help and version are answered before any options are parsed, so words after them are ignored.
int main(int argc, char** argv) {
  if (argc < 2) return usage_error("no subcommand");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "--version") {
    tools::print_version("tobrax-mkset");
    return 0;
  }
  Args args;
  // Skips the program name and the subcommand. argc is at least 2 here, so the range is valid,
  // though it may be empty.
  args.list.assign(argv + 2, argv + argc);
  if (command == "users") return make_users(args);
  if (command == "lock") return make_lock(args);
  if (command == "node") return make_node(args);
  return usage_error("unknown subcommand " + command);
}
