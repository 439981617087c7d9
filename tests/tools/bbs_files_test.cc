// The lock file set, the node configuration records, and the command-line
// tool, which must lay down the same bytes as the library.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/tools/built_set.h"
#include "tests/tools/set_reader.h"
#include "tools/userset_builder.h"

namespace {

using built_set::ScratchDir;
using set_reader::Bytes;
using set_reader::read_file;

// Builds an expected record by hand: size zero bytes with text laid over them at offset. The text
// must end within size, because the copy does not check.
Bytes with_text(size_t size, size_t offset, const std::string& text) {
  Bytes b(size, 0);
  std::copy(text.begin(), text.end(), b.begin() + static_cast<std::ptrdiff_t>(offset));
  return b;
}

TEST(NodeConfigs, TextsAtTheirOffsetsRestZero) {
  ScratchDir dir;
  // An empty string means success, otherwise it is an error text. dir.file("") is the directory
  // with a trailing slash, so file names can be appended directly.
  ASSERT_EQ(tools::write_node_configs(dir.file(""), "USERS", "C:\\BBS\\DATA", "JOHN SMITH"), "");
  Bytes bbs = with_text(1860, 232, "C:\\BBS\\DATA");
  std::copy_n("USERS", 5, bbs.begin() + 163);
  EXPECT_EQ(read_file(dir.file("QORBBS.CNF")), bbs);
  EXPECT_EQ(read_file(dir.file("QORMENU.CNF")), with_text(89, 32, "JOHN SMITH"));
}

TEST(NodeConfigs, TextsThatDoNotFitAreRefused) {
  Bytes out;
  // The caller's name may run to the record's end (57 characters), the user
  // file name only up to the directory's field (68 characters and a NUL).
  EXPECT_EQ(tools::encode_menu_config(std::string(57, 'A'), out), "");
  // The caller's name starts at 32 in a record of 89 bytes, and 89 - 32 = 57 leaves no room for a
  // NUL.
  EXPECT_EQ(out, with_text(89, 32, std::string(57, 'A')));
  EXPECT_NE(tools::encode_menu_config(std::string(58, 'A'), out), "");
  EXPECT_EQ(tools::encode_bbs_config(std::string(68, 'N'), "D", out), "");
  // The user file name starts at 163, so 68 characters fill up to 230 and the NUL falls on 231,
  // just before the directory at 232.
  EXPECT_EQ(out[231], 0);
  EXPECT_NE(tools::encode_bbs_config(std::string(69, 'N'), "D", out), "");
  // The directory field runs from 232 to the record's end at 1860, which is 1628 bytes; 1629 is
  // one too many.
  EXPECT_NE(tools::encode_bbs_config("N", std::string(1629, 'D'), out), "");
}

TEST(LockSet, DataFileOf128ByteRecords) {
  ScratchDir dir;
  ASSERT_EQ(tools::build_lock_set(dir.file(""), {.records = 2, .mode = 3}), "");
  const Bytes lock = read_file(dir.file("DUMMYLOK.DAT"));
  // A 64-byte header and two records make 320 bytes. The logical end checked below is the offset
  // of the last byte, 319, not the size.
  ASSERT_EQ(lock.size(), 64u + 2 * 128);
  const tools::HeaderFields h = tools::decode_header(lock.data());
  EXPECT_EQ(h.magic, 0x61);
  EXPECT_EQ(h.file_type, 0);
  EXPECT_EQ(h.record_length, 128);
  EXPECT_EQ(h.mode, 3);
  EXPECT_EQ(h.member_count, 0);
  EXPECT_EQ(h.logical_end, 64 + 2 * 128 - 1);
  EXPECT_EQ(h.active_count, 2);
}

// Returns the raw status of std::system, which is 0 when the tool exits with 0 but must otherwise
// be unpacked with the wait macros. The arguments pass through a shell, so backslashes and blanks
// need quotes.
int run(const std::string& args) {
  return std::system((std::string(TOBRAX_MKSET) + " " + args + " >/dev/null 2>&1").c_str());
}

TEST(MksetTool, SameBytesAsTheLibrary) {
  ScratchDir dir;
  const std::string csv = dir.file("users.csv");
  ASSERT_EQ(tools::write_file(csv, Bytes(
      std::string_view("first,last,handle,level,calls,from,deleted\n"
                       "John,Smith,js,100,42,\"Austin, TX\",0\n"
                       "Ann,Lee,al,10,7,Omaha,1\n"
                       "Bo,Ek,be,20,9,Kent,0\n").begin(),
      std::string_view("first,last,handle,level,calls,from,deleted\n"
                       "John,Smith,js,100,42,\"Austin, TX\",0\n"
                       "Ann,Lee,al,10,7,Omaha,1\n"
                       "Bo,Ek,be,20,9,Kent,0\n").end())), "");
  // Each flag has its twin in the options given to build_userset below, for example
  // --unindex-deleted and index_deleted = false; change them together or the files will differ.
  // The CSV has a quoted comma and a deleted user to exercise both.
  ASSERT_EQ(run("users --csv " + csv + " --node-size 128 --compression 0x0C --entries-per-node 2"
                " --unindex-deleted --mode 3 --split leaf --split-indexes 1 " + dir.file("CLI")), 0);
  std::vector<tools::User> users;
  ASSERT_EQ(tools::read_users_csv(csv, users), "");
  ASSERT_EQ(tools::build_userset(dir.file("LIB"), users,
                                 {.node_size = 128, .compression = 0x0C, .entries_per_node = 2,
                                  .index_deleted = false, .mode = 3,
                                  .split = tools::SplitState::leaf_split, .split_indexes = 1}),
            "");
  EXPECT_EQ(read_file(dir.file("CLI.DAT")), read_file(dir.file("LIB.DAT")));
  EXPECT_EQ(read_file(dir.file("CLI.IDX")), read_file(dir.file("LIB.IDX")));

  ASSERT_EQ(run("users --synthetic 50 --backward --deleted-every 7 " + dir.file("SYN")), 0);
  ASSERT_EQ(tools::build_synthetic_userset(dir.file("SYNLIB"), 50, {.backward_keys = true},
                                           {.deleted_every = 7}),
            "");
  EXPECT_EQ(read_file(dir.file("SYN.IDX")), read_file(dir.file("SYNLIB.IDX")));

  ASSERT_EQ(run("lock --records 1 --mode 3 " + dir.file("")), 0);
  ASSERT_EQ(run("node --user-file USERS --data-dir 'C:\\BBS' --caller 'ANN LEE' " + dir.file("")), 0);
  EXPECT_EQ(read_file(dir.file("QORMENU.CNF")), with_text(89, 32, "ANN LEE"));
}

TEST(MksetTool, UsageErrorsExitWith2) {
  // In turn: no command, no source of users, two sources, an unknown split word, a count that is
  // no number, a missing target, missing node options, and an unknown command.
  for (const char* args : {"", "users BASE", "users --csv a --synthetic 3 B",
                           "users --synthetic 3 --split sideways B", "users --synthetic x B",
                           "lock", "node --caller X D", "frobnicate"}) {
    SCOPED_TRACE(args);
    const int status = run(args);
    // WEXITSTATUS has a meaning only after a normal exit. A tool that the shell cannot find gives
    // 127, so it does not pass for a usage error.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
  }
}

}  // namespace
