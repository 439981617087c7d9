// End to end: a node folder on a file system whose entries have inode
// numbers above 2^32, as XFS, btrfs, NFS and overlays give them. A read-only
// overlay of two tmpfs does it anywhere: with xino=on each layer's number
// goes into the top bits of every inode number. unshare(1) mounts it in a
// user and mount namespace of the run's own, so the machine's mounts stay as
// they are. The node's records are named in lower case there, so that the
// programs find them only by reading the folder: a build whose ino_t or
// off_t is 32 bits wide fails that read (EOVERFLOW) and ends "Unable to Open
// QORBBS.CNF".
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "tests/support/site.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;

// $1 the node folder, $2 and $3 the layers' folders, $4 the records'
// staging folder; then the program and its arguments. Prints the inode
// number and name of each entry of the node folder before the run.
constexpr const char* kOverlaidRun = R"(set -e
node=$1 upper=$2 lower=$3 records=$4
shift 4
mount -t tmpfs -o mode=0755 tobrax-layer "$upper"
mount -t tmpfs -o mode=0755 tobrax-layer "$lower"
cp "$records"/* "$upper"
echo other layer >"$lower/NOTES.TXT"
mount -t overlay -o "lowerdir=$upper:$lower,xino=on" tobrax-node "$node"
for entry in "$node"/*; do stat -c '%i %n' "$entry"; done
exec "$@")";

class LargeInodeTest : public testing::TestWithParam<Build> {};

TEST_P(LargeInodeTest, NodeFolderIsReadWhateverItsInodeNumbers) {
  const Build& build = GetParam();
  Site site;
  site.build_standard();
  const fs::path node = site.host_path("BBS\\NODE1");
  const fs::path scratch = fs::path(site.root());
  const fs::path records = scratch / "records";
  fs::create_directories(records);
  fs::rename(node / "QORBBS.CNF", records / "qorbbs.cnf");
  fs::rename(node / "QORMENU.CNF", records / "qormenu.cnf");
  for (const char* layer : {"upper", "lower"}) fs::create_directory(scratch / layer);

  const std::string before = today();
  const RunResult r = site.run_under(
      {"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "/bin/sh", "-c",
       kOverlaidRun, "sh", node.string(), (scratch / "upper").string(),
       (scratch / "lower").string(), records.string()},
      build);
  const std::string after = today();

  // The node folder's entries first, each numbered above 2^32; then the
  // run's own output.
  const size_t banner_at = r.out.find(banner(build));
  ASSERT_NE(banner_at, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(banner_at), banner(build));
  ASSERT_EQ(r.status, 0) << r.out;
  std::istringstream listing(r.out.substr(0, banner_at));
  unsigned long long inode = 0;
  std::string name;
  int entries = 0;
  while (listing >> inode >> name) {
    EXPECT_GT(inode, 0xffffffffULL) << name;
    ++entries;
  }
  EXPECT_EQ(entries, 3) << r.out;

  const std::string plain = site.read_file("BBS\\BLT10");
  const std::string date =
      plain == plain_bulletin(after, john_smith_entry(), "") ? after : before;
  EXPECT_EQ(plain, plain_bulletin(date, john_smith_entry(), ""));
  EXPECT_EQ(site.read_file("BBS\\BLT10G"), ansi_bulletin(date, john_smith_entry(), ""));
}

INSTANTIATE_TEST_SUITE_P(Builds, LargeInodeTest, testing::ValuesIn(kBuilds),
                         [](const auto& case_info) {
                           return std::string(case_info.param.label);
                         });

}  // namespace
}  // namespace app_test
