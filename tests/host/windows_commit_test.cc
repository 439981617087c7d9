// Replacing the bulletin pair on Windows: the old files' attributes and
// spelling kept, a read-only bulletin left alone, and a bulletin that a
// reader holds open waited for and, when it stays held, left as it was.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/file_io.h"
#include "host/text_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/os_env.h"

namespace {

using test_support::dos;
using test_support::names_in;
using test_support::read_bytes;
using test_support::write_bytes;

// Widens each char as it stands, with no code page, so only ASCII paths come out right; forward
// slashes become backslashes.
std::wstring wide(const std::string& path) {
  std::wstring out;
  for (const char c : path) out += static_cast<wchar_t>(c == '/' ? '\\' : c);
  return out;
}

class WindowsCommitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_bytes(dir_.host("BLT10"), "old plain\r\n");
    write_bytes(dir_.host("BLT10G"), "old twin\r\n");
    // Set before each test's commit and removed in TearDown, so the value does not reach other
    // tests in the same process.
    test_support::set_env("TOBRAX_REPLACE_WAIT", "0.2");
  }
  void TearDown() override { test_support::unset_env("TOBRAX_REPLACE_WAIT"); }

  // Runs one whole replacement and returns the first error, or 0. The lengths 10 and 9 include the
  // line feed; on disk each line ends in CR LF, so "new plain" takes 11 bytes.
  int commit(const char* plain, const char* twin) {
    host::TextWriter first;
    host::TextWriter second;
    int error = host::text_create_beside(dos(plain).c_str(), first);
    if (error == 0) error = host::text_create_beside(dos(twin).c_str(), second);
    if (error != 0) {
      // Both writers are discarded whichever creation failed, so the second may never have been
      // opened.
      host::text_discard(first);
      host::text_discard(second);
      return error;
    }
    host::text_write(first, "new plain\n", 10);
    host::text_write(second, "new twin\n", 9);
    return host::text_commit_pair(first, second);
  }

  void expect_old_pair() {
    EXPECT_EQ(read_bytes(dir_.host("BLT10")), "old plain\r\n");
    EXPECT_EQ(read_bytes(dir_.host("BLT10G")), "old twin\r\n");
    // The exact listing also shows that a failed commit leaves no work file behind.
    EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"BLT10", "BLT10G"}));
  }

  ScratchDir dir_{"tobrax-host", 'T'};
};

TEST_F(WindowsCommitTest, ReplacesThePairKeepingAttributesAndSpelling) {
  const std::wstring plain = wide(dir_.host("BLT10"));
  ASSERT_TRUE(SetFileAttributesW(plain.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  ASSERT_EQ(commit("blt10", "Blt10g"), 0);
  EXPECT_EQ(read_bytes(dir_.host("BLT10")), "new plain\r\n");
  EXPECT_EQ(read_bytes(dir_.host("BLT10G")), "new twin\r\n");
  EXPECT_EQ(GetFileAttributesW(plain.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  // Windows normally finds a file under any case, so the reads above would pass after a change of
  // spelling; only the listing shows that BLT10 did not become blt10.
  EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"BLT10", "BLT10G"}));
}

// Only the twin is read-only, yet the plain file must stay old too: one refusal stops the whole
// pair.
TEST_F(WindowsCommitTest, ReadOnlyBulletinIsNotReplaced) {
  const std::wstring twin = wide(dir_.host("BLT10G"));
  ASSERT_TRUE(SetFileAttributesW(twin.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(commit("BLT10", "BLT10G"), host::kAccessDenied);
  SetFileAttributesW(twin.c_str(), FILE_ATTRIBUTE_NORMAL);
  expect_old_pair();
}

// A reader on another node holds a bulletin open the way DOS programs do:
// sharing reading and writing, but not its removal.
struct Held {
  const char* name;
  const char* file;
};

// Takes only the parameter interface, because TestWithParam would bring in a second
// ::testing::Test base.
class HeldBulletinTest : public WindowsCommitTest,
                         public ::testing::WithParamInterface<Held> {};

TEST_P(HeldBulletinTest, HeldAllAlongFailsAndKeepsBothOldFiles) {
  // With no FILE_SHARE_DELETE, Windows refuses to rename or delete the file while this handle is
  // open.
  const HANDLE reader =
      CreateFileW(wide(dir_.host(GetParam().file)).c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  // An EXPECT rather than an ASSERT, so that a failure here still reaches CloseHandle.
  EXPECT_NE(commit("BLT10", "BLT10G"), 0);
  CloseHandle(reader);
  expect_old_pair();
  // Once the reader has let go, the pair is replaced.
  EXPECT_EQ(commit("BLT10", "BLT10G"), 0);
  EXPECT_EQ(read_bytes(dir_.host("BLT10")), "new plain\r\n");
  EXPECT_EQ(read_bytes(dir_.host("BLT10G")), "new twin\r\n");
}

INSTANTIATE_TEST_SUITE_P(Files, HeldBulletinTest,
                         ::testing::Values(Held{"Plain", "BLT10"}, Held{"Twin", "BLT10G"}),
                         [](const ::testing::TestParamInfo<Held>& c) {
                           return std::string(c.param.name);
                         });

}  // namespace
