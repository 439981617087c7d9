/*
 * Lays out a BBS on disk and runs the built tools against it, handing back output and file
 * contents for a test to compare. The NodeSite constructor makes the folders, user set, locks,
 * node settings and program copies before it sets modes and ownership; EightNodeSite then builds
 * on that finished site. A run as the tools' account has its command line wrapped first and then
 * goes through run_tool, which applies the time limit.
 */
#include "tests/tools/node_site.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/run_limited.h"
#include "tests/support/scratch_dir.h"
#include "tools/userset_builder.h"
#include "tests/support/file_bytes.h"

namespace tools_test {

namespace fs = std::filesystem;

namespace {

// Far beyond any run of the tools; only a hang comes near it.
constexpr std::chrono::seconds kTimeLimit{60};

}  // namespace

ToolRun run_tool(const std::string& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env) {
  std::vector<std::string> settings{"TOBRAX_*"};
  for (const auto& [name, value] : env) {
    // A name ending in '*' is passed bare and its value dropped. The map is sorted, so "ABC*"
    // comes ahead of "ABC_X".
    settings.push_back(name.ends_with('*') ? name : name + "=" + value);
  }
  const test_support::LimitedRun run =
      test_support::run_limited(program, args, settings, "", kTimeLimit);
  ToolRun result = app_test::run_result(run);
  // Error output follows the normal output in one string, so the order in time between the two
  // streams is lost.
  result.out += run.err;
  return result;
}

// Drops the first character unchecked, so the path must be absolute. A '-' in the path is escaped
// to keep it distinct from a slash: "/srv/a-b" gives "srv-a\x2db". A dot is escaped only right
// after the leading slash.
std::string instance_of(const std::string& path) {
  std::string out;
  for (size_t i = 1; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '/') {
      out += '-';
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
               (c == '.' && i > 1)) {
      out += c;
    } else {
      char hex[8];
      // Without the cast, a byte above 0x7f could be sign-extended and print eight digits instead
      // of two.
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
      out += hex;
    }
  }
  return out;
}

ToolRun run_as_account(const std::string& program, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  argv = account_command(argv);
  return run_tool(argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()), env);
}

NodeSite::NodeSite() : BbsOnDisk({.prefix = "tobrax-node"}) {
  make_folder("BBS/NODE1");
  make_folder("BBS/DATA");
  fs::create_directories(etc());
  fs::create_directories(root() + "/bin");
  std::vector<tools::User> users(1);
  users[0].first = "JOHN";
  users[0].last = "SMITH";
  users[0].calls = 42;
  users[0].from = "Springfield, IL";
  user_set("BBS/DATA/USERS", users);
  lock_set("BBS/DATA");
  node_configs("BBS/NODE1", "USERS", "C:\\BBS\\DATA", "JOHN SMITH");
  for (const char* built : {TOBRAX_RUN_PATH, TOBRAXM_PATH, TOBRAXS_PATH}) {
    fs::copy_file(built, bin(fs::path(built).filename().string()));
  }
  // The account reaches the site; the settings stay the test's (root's).
  fs::permissions(root(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(etc(), fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // Comes last because the ownership walk reaches only what already exists.
  give_to_account(drive_c());
}

void NodeSite::write(const std::string& path, const std::string& bytes) const {
  // A path the launcher would refuse (an instance name with a slash in it)
  // may name no folder: then nothing is written, as the case wants.
  (void)test_support::try_write_bytes(path, std::span<const char>(bytes.data(), bytes.size()));
}

// A file that can't be read gives "", the same as an empty one.
std::string NodeSite::read(const std::string& path) const {
  return test_support::read_bytes_or<std::string>(path, "");
}

// Keyed by full path, so comparing two snapshots shows files added, removed or changed; empty
// folders don't appear.
std::map<std::string, std::string> NodeSite::snapshot() const {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root())) {
    if (entry.is_regular_file()) files[entry.path().string()] = read(entry.path().string());
  }
  return files;
}

const char* const kEightCallers[kEightNodes] = {"JOHN SMITH", "ANNA BELL", "CARL DOE",
                                                "DORA FOX",   "EMIL GRAY", "FAYE HILL",
                                                "GUS IVES",   "HEDY JONES"};

// Index 0 gives "BBS/NODE1", but index 1 gives "BBS/NODE 2", with a space.
std::string eight_node_name(int i) {
  return i == 0 ? "BBS/NODE1" : "BBS/NODE " + std::to_string(i + 1);
}

EightNodeSite::EightNodeSite() {
  std::vector<tools::User> users(kEightNodes);
  for (int i = 0; i < kEightNodes; ++i) {
    const std::string name = kEightCallers[i];
    users[i].first = name.substr(0, name.find(' '));
    users[i].last = name.substr(name.find(' ') + 1);
    users[i].calls = 10 + i;
    users[i].from = "Town " + std::to_string(i + 1);
  }
  // Replaces the base constructor's one-user set; JOHN SMITH stays first, now with 10 calls
  // instead of 42.
  user_set("BBS/DATA/USERS", users);
  // Starts at 1 because the base constructor has already set up node 0 for the same caller.
  for (int i = 1; i < kEightNodes; ++i) {
    make_folder(eight_node_name(i));
    node_configs(eight_node_name(i), "USERS", "C:\\BBS\\DATA", kEightCallers[i]);
  }
}

}  // namespace tools_test
