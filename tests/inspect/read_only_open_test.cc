// The tool's open of a user file set, in process: every file it holds is
// open for reading only, so that nothing it does can write to the set; the
// open lets the programs' own open go on as before (handles read-write again
// for the next open); and closing leaves no handle behind.
#include <fcntl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "isam/isam.h"
#include "tests/support/scratch_dir.h"
#include "tools/inspect/engine_stop.h"
#include "tools/inspect/user_set.h"
#include "tools/userset_builder.h"

namespace inspect_test {
namespace {

namespace fs = std::filesystem;

// The access mode (O_RDONLY, O_RDWR, ...) of each descriptor of this process
// that names path.
std::vector<int> access_modes_of(const std::string& path) {
  std::vector<int> modes;
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
    std::error_code link_error;
    if (fs::read_symlink(fd.path(), link_error) != fs::path(path)) continue;
    std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
    std::string field;
    while (info >> field) {
      if (field != "flags:") continue;
      std::string octal;
      info >> octal;
      modes.push_back(std::stoi(octal, nullptr, 8) & O_ACCMODE);
    }
  }
  return modes;
}

TEST(ReadOnlyOpen, HoldsEveryFileForReadingOnly) {
  ScratchDir dir("tobrax-inspect");
  const std::string base = dir.file("USERS");
  ASSERT_EQ(tools::build_synthetic_userset(base, 20, {}), "");
  inspect::UserSet set;
  ASSERT_TRUE(inspect::open_user_set(base, &set));
  for (const char* ext : {".DAT", ".IDX"}) {
    const std::vector<int> modes = access_modes_of(base + ext);
    ASSERT_EQ(modes.size(), 1u) << ext;
    EXPECT_EQ(modes[0], O_RDONLY) << ext;
  }
  inspect::close_user_set();
  EXPECT_TRUE(access_modes_of(base + ".DAT").empty());
  EXPECT_TRUE(access_modes_of(base + ".IDX").empty());

  // The switch to read-only handles ends with the tool's open: an open of
  // the same engine record afterwards asks for what its mode bits ask.
  Engine& e = inspect::command_engine();
  ASSERT_EQ(isam_start(e, 12, 9, 8), 0);
  IsamIndexDef none{};
  IsamFileDef data{.base_name = base.c_str(), .file_number = -1, .record_length = 414,
                   .data_extend_size = 0, .data_mode = permanent, .index_count = 0,
                   .index_extend_size = 0, .index_mode = 0, .indexes = &none,
                   .first_field_name = "", .last_field_name = "", .assigned_number = -1};
  ASSERT_EQ(isam_open_set(e, data), 0);
  const std::vector<int> modes = access_modes_of(base + ".DAT");
  ASSERT_EQ(modes.size(), 1u);
  EXPECT_EQ(modes[0], O_RDWR);
  EXPECT_EQ(isam_close_all(e), 0);
}

}  // namespace
}  // namespace inspect_test
