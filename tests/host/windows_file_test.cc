// Files on Windows: the DOS sharing modes enforced by Windows, names found
// in another case, real and mapped drives, paths past MAX_PATH, names in
// the DOS code page, and names Windows keeps for itself.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "host/dos_path.h"
#include "host/drive_map.h"
#include "host/file_io.h"
#include "host/text_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/os_env.h"

namespace {

using host::Access;
using host::Sharing;
using test_support::dos;
using test_support::read_bytes;
using test_support::write_bytes;

int open(const std::string& dos_path, Access access, Sharing sharing, int* error) {
  return host::open_existing(dos_path.c_str(), access, sharing, error);
}

struct SecondOpen {
  const char* name;
  Access first_access;
  Sharing first_sharing;
  Access second_access;
  Sharing second_sharing;
  int error;  // of the second open: 0 when allowed, 32 when refused
};

class SharingTest : public ::testing::TestWithParam<SecondOpen> {
 protected:
  ScratchDir dir_{"tobrax-host", 'T'};
};

// What TOBRAXM asks for: read-write deny none on the shared BBS files,
// read-only deny write with read_only, deny read and write otherwise;
// TOBRAXS: read-write in compatibility mode.
TEST_P(SharingTest, SecondOpenIsRefusedOrAllowedAsDosWithShareDoes) {
  const SecondOpen& c = GetParam();
  write_bytes(dir_.host("USERS.DAT"), "data");
  int error = -1;
  const int first = open(dos("USERS.DAT"), c.first_access, c.first_sharing, &error);
  ASSERT_GE(first, 0) << error;
  const int second = open(dos("USERS.DAT"), c.second_access, c.second_sharing, &error);
  EXPECT_EQ(error, c.error);
  EXPECT_EQ(second >= 0, c.error == 0);
  if (second >= 0) host::close_file(second);
  host::close_file(first);
  // Once the first lets go, the second open is allowed.
  const int again = open(dos("USERS.DAT"), c.second_access, c.second_sharing, &error);
  EXPECT_GE(again, 0) << error;
  host::close_file(again);
}

constexpr Access rw = Access::read_write;
constexpr Access ro = Access::read_only;
INSTANTIATE_TEST_SUITE_P(
    Modes, SharingTest,
    ::testing::Values(
        SecondOpen{"DenyNoneBesideDenyNone", rw, Sharing::deny_none, rw, Sharing::deny_none, 0},
        SecondOpen{"CompatibilityBesideDenyNone", rw, Sharing::deny_none, rw,
                   Sharing::compatibility, 0},
        SecondOpen{"DenyNoneBesideCompatibility", rw, Sharing::compatibility, rw,
                   Sharing::deny_none, 0},
        SecondOpen{"ReaderBesideDenyWrite", ro, Sharing::deny_write, ro, Sharing::deny_none, 0},
        SecondOpen{"WriterBesideDenyWrite", ro, Sharing::deny_write, rw, Sharing::deny_none, 32},
        SecondOpen{"DenyWriteBesideAWriter", rw, Sharing::deny_none, ro, Sharing::deny_write, 32},
        SecondOpen{"ReaderBesideDenyReadWrite", rw, Sharing::deny_read_write, ro,
                   Sharing::deny_none, 32},
        SecondOpen{"WriterBesideDenyReadWrite", rw, Sharing::deny_read_write, rw,
                   Sharing::compatibility, 32},
        SecondOpen{"DenyReadWriteBesideAReader", ro, Sharing::deny_none, rw,
                   Sharing::deny_read_write, 32}),
    [](const ::testing::TestParamInfo<SecondOpen>& c) { return std::string(c.param.name); });

class WindowsPathTest : public ::testing::Test {
 protected:
  // The DOS form of a host path of the scratch directory on its real drive.
  std::string on_real_drive(const std::string& relative) const {
    std::string path = dir_.host(relative);
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
    return path;
  }

  ScratchDir dir_{"tobrax-host", 'T'};
};

TEST_F(WindowsPathTest, NameIsFoundInAnotherCase) {
  write_bytes(dir_.host("ReadMe.Txt"), "text");
  int error = -1;
  const int handle = open(dos("README.TXT"), ro, Sharing::compatibility, &error);
  ASSERT_GE(handle, 0) << error;
  char bytes[8] = {};
  EXPECT_EQ(host::read_file(handle, bytes, sizeof bytes), 4);
  host::close_file(handle);
}

TEST_F(WindowsPathTest, MappedDriveIsItsFolderAndUnmappedDriveIsTheRealOne) {
  write_bytes(dir_.host("FILE.BIN"), "x");
  int error = -1;
  int handle = open(dos("FILE.BIN"), ro, Sharing::deny_none, &error);  // T: mapped
  EXPECT_GE(handle, 0) << error;
  host::close_file(handle);

  const std::string real = on_real_drive("FILE.BIN");
  ASSERT_EQ(real[1], ':');
  const char variable[] = {'T', 'O', 'B', 'R', 'A', 'X', '_', 'D', 'R', 'I', 'V', 'E', '_',
                           static_cast<char>(std::toupper(static_cast<unsigned char>(real[0]))),
                           '\0'};
  test_support::unset_env(variable);
  handle = open(real, ro, Sharing::deny_none, &error);
  EXPECT_GE(handle, 0) << real << ": " << error;
  host::close_file(handle);

  // A drive letter that neither a folder nor Windows knows is missing.
  test_support::unset_env("TOBRAX_DRIVE_Q");
  if (GetLogicalDrives() & (1u << ('Q' - 'A'))) GTEST_SKIP() << "this machine has a drive Q:";
  EXPECT_LT(open("Q:\\FILE.BIN", ro, Sharing::deny_none, &error), 0);
  EXPECT_EQ(error, host::kNoSuchFile);
}

// A BBS kept in a DOSBox folder: the drive map reads the mount lines of
// the DOSBox configuration, with Windows folders.
TEST_F(WindowsPathTest, DriveMountedByADosboxConfigurationIsItsFolder) {
  test_support::make_dir(dir_.host("dosbox/bbs"));
  write_bytes(dir_.host("dosbox/bbs/FILE.BIN"), "x");
  write_bytes(dir_.host("dosbox.conf"),
              "[autoexec]\r\nmount k \"" + on_real_drive("dosbox\\bbs") + "\"\r\n");
  test_support::unset_env("TOBRAX_DRIVE_K");
  test_support::set_env("TOBRAX_DOSBOX_CONF", on_real_drive("dosbox.conf"));
  host::drive_map_forget();
  int error = -1;
  const int handle = open("K:\\file.bin", ro, Sharing::compatibility, &error);
  EXPECT_GE(handle, 0) << error;
  host::close_file(handle);
  test_support::unset_env("TOBRAX_DOSBOX_CONF");
  host::drive_map_forget();
}

TEST_F(WindowsPathTest, PathLongerThanMaxPathOpensAndIsReplaced) {
  std::string relative;
  while (relative.size() <= MAX_PATH + 20) {
    relative += std::string(40, 'D') + std::to_string(relative.size()) + "\\";
  }
  std::wstring wide = L"\\\\?\\";
  for (const char c : on_real_drive(relative)) wide += static_cast<wchar_t>(c);
  for (size_t at = 8; at < wide.size(); ++at) {  // every directory of the chain
    if (wide[at] == L'\\') CreateDirectoryW(wide.substr(0, at).c_str(), nullptr);
  }
  const std::string file = dos(relative + "BLT10");
  ASSERT_GT(file.size(), static_cast<size_t>(MAX_PATH));

  host::TextWriter first;
  host::TextWriter second;
  ASSERT_EQ(host::text_create_beside(file.c_str(), first), 0);
  ASSERT_EQ(host::text_create_beside((file + "G").c_str(), second), 0);
  host::text_write(first, "one\n", 4);
  host::text_write(second, "two\n", 4);
  ASSERT_EQ(host::text_commit_pair(first, second), 0);

  int error = -1;
  const int handle = open(file, ro, Sharing::compatibility, &error);
  ASSERT_GE(handle, 0) << error;
  char bytes[8] = {};
  EXPECT_EQ(host::read_file(handle, bytes, sizeof bytes), 5);
  EXPECT_EQ(std::string(bytes, 5), "one\r\n");
  host::close_file(handle);
}

// 0x82 is e acute in the DOS code page 437 and a low quotation mark in the
// ANSI code page 1252: the name on disk must be the DOS one.
TEST_F(WindowsPathTest, NameBytesAreReadInTheDosCodePage) {
  const std::string dos_name = "CAF\x82.TXT";
  wchar_t oem[16] = {};
  ASSERT_GT(MultiByteToWideChar(CP_OEMCP, 0, dos_name.c_str(), -1, oem, 16), 0);
  wchar_t ansi[16] = {};
  ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, dos_name.c_str(), -1, ansi, 16), 0);

  host::TextWriter first;
  host::TextWriter second;
  ASSERT_EQ(host::text_create_beside(dos(dos_name).c_str(), first), 0);
  ASSERT_EQ(host::text_create_beside(dos(dos_name + "G").c_str(), second), 0);
  host::text_write(first, "x\n", 2);
  ASSERT_EQ(host::text_commit_pair(first, second), 0);

  std::wstring folder;
  for (const char c : on_real_drive("")) folder += static_cast<wchar_t>(c);
  EXPECT_NE(GetFileAttributesW((folder + oem).c_str()), INVALID_FILE_ATTRIBUTES);
  if (std::wstring(oem) != ansi) {
    EXPECT_EQ(GetFileAttributesW((folder + ansi).c_str()), INVALID_FILE_ATTRIBUTES);
  }
  int error = -1;
  const int handle = open(dos(dos_name), ro, Sharing::compatibility, &error);
  EXPECT_GE(handle, 0) << error;
  host::close_file(handle);
}

// Device names and characters Windows forbids are missing files: never the
// console, never a file somewhere else.
TEST_F(WindowsPathTest, NamesWindowsRejectsAreMissingFiles) {
  for (const char* name : {"CON", "nul", "NUL.TXT", "COM1", "lpt9.dat", "AUX", "PRN",
                           "A?B", "A*", "A<B", "A|B", "A\"B", "A:B"}) {
    SCOPED_TRACE(name);
    int error = -1;
    EXPECT_LT(open(dos(name), ro, Sharing::compatibility, &error), 0);
    EXPECT_EQ(error, host::kNoSuchFile);
    host::TextWriter writer;
    EXPECT_EQ(host::text_create_beside(dos(name).c_str(), writer), host::kNoSuchFile);
    host::text_discard(writer);
  }
  EXPECT_TRUE(test_support::names_in(dir_.path()).empty());
}

TEST_F(WindowsPathTest, DirectoryOpensAsNoFile) {
  test_support::make_dir(dir_.host("DIR"));
  int error = -1;
  EXPECT_LT(open(dos("DIR"), ro, Sharing::compatibility, &error), 0);
  EXPECT_EQ(error, host::kAccessDenied);
  EXPECT_LT(open(dos("MISSING\\FILE"), ro, Sharing::compatibility, &error), 0);
  EXPECT_EQ(error, host::kNoSuchFile);
}

}  // namespace
