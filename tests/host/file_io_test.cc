// Raw file access: exact access rights, error codes, positioned transfers
// and the handle table.
#include "host/file_io.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/scratch_dir.h"

namespace {

using test_support::dos;
using test_support::make_dir;
using test_support::read_bytes;
using test_support::write_bytes;

// 36 bytes, all different, so any piece read back identifies its offset: 0 to 9 are the digits,
// and 'a' is at 10.
const std::string kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";

class FileIoTest : public ::testing::Test {
 protected:
  void SetUp() override { write_bytes(dir_.host("DATA.BIN"), kDigits); }

  // Passes the DOS path and access on with a fixed sharing mode; error receives 0 on success or
  // the DOS error code.
  int open(const std::string& dos_path, host::Access access, int* error) {
    return host::open_existing(dos_path.c_str(), access,
                               host::Sharing::deny_none, error);
  }

  ScratchDir dir_{"tobrax-host", 'T'};
};

// Moves the handle's position and leaves it just after the bytes read, which later reads in the
// tests build on. A short read gives a shorter string.
std::string read_at(int handle, int64_t position, size_t length) {
  std::string bytes(length, '\0');
  EXPECT_EQ(host::seek_file(handle, position), 0);
  const long got = host::read_file(handle, bytes.data(), length);
  // A failed read returns a negative count, which as a size_t would become a huge length, so it is
  // turned into an empty string.
  bytes.resize(got < 0 ? 0 : static_cast<size_t>(got));
  return bytes;
}

TEST_F(FileIoTest, ReadOnlyOpenCannotWrite) {
  int error = -1;
  // The lower-case name has to find DATA.BIN, since lookup of DOS names ignores case on the host's
  // file system.
  const int handle = open(dos("data.bin"), host::Access::read_only, &error);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(host::write_file(handle, "XY", 2), -1);
  // The refused write must leave the handle usable for reading, and the file's content is compared
  // once more after the close.
  EXPECT_EQ(read_at(handle, 0, 4), "0123");
  EXPECT_EQ(host::close_file(handle), 0);
  EXPECT_EQ(read_bytes(dir_.host("DATA.BIN")), kDigits);
}

TEST_F(FileIoTest, ReadWriteOpenWritesInPlace) {
  int error = -1;
  const int handle = open(dos("DATA.BIN"), host::Access::read_write, &error);
  ASSERT_GE(handle, 0);
  // "XY" covers offsets 4 and 5 and "Z" offset 6, so six bytes from offset 2 read "23XYZ7".
  ASSERT_EQ(host::seek_file(handle, 4), 0);
  EXPECT_EQ(host::write_file(handle, "XY", 2), 2);
  EXPECT_EQ(host::write_file(handle, "Z", 1), 1);  // continues at 6
  EXPECT_EQ(read_at(handle, 2, 6), "23XYZ7");
  // An unchanged size shows that opening for writing did not truncate the file.
  EXPECT_EQ(host::file_size(handle), static_cast<int64_t>(kDigits.size()));
  EXPECT_EQ(host::close_file(handle), 0);
  EXPECT_EQ(read_bytes(dir_.host("DATA.BIN")).substr(0, 8), "0123XYZ7");
}

TEST_F(FileIoTest, EverySharingModeOpensTheSameFileAgain) {
  // Sharing modes are not enforced: all four handles open together.
  std::vector<int> handles;
  for (host::Sharing sharing :
       {host::Sharing::deny_read_write, host::Sharing::deny_write,
        host::Sharing::compatibility, host::Sharing::deny_none}) {
    int error = -1;
    handles.push_back(host::open_existing(
        dos("DATA.BIN").c_str(), host::Access::read_write, sharing, &error));
    EXPECT_GE(handles.back(), 0);
  }
  for (int handle : handles) EXPECT_EQ(host::close_file(handle), 0);
}

TEST_F(FileIoTest, HandlesKeepTheirOwnPositions) {
  int error = -1;
  const int first = open(dos("DATA.BIN"), host::Access::read_only, &error);
  const int second = open(dos("DATA.BIN"), host::Access::read_only, &error);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  EXPECT_NE(first, second);
  // This leaves the first handle at 13 and the second, after its own read, at 3. With one shared
  // position the next read on the first handle would give '3' instead of 'd'.
  EXPECT_EQ(read_at(first, 10, 3), "abc");
  EXPECT_EQ(read_at(second, 0, 3), "012");
  char byte = 0;
  EXPECT_EQ(host::read_file(first, &byte, 1), 1);
  EXPECT_EQ(byte, 'd');
  EXPECT_EQ(host::read_file(second, &byte, 1), 1);
  EXPECT_EQ(byte, '3');
  host::close_file(first);
  host::close_file(second);
}

TEST_F(FileIoTest, ReadsStopShortAtEndOfFile) {
  int error = -1;
  const int handle = open(dos("DATA.BIN"), host::Access::read_only, &error);
  ASSERT_GE(handle, 0);
  const int64_t size = static_cast<int64_t>(kDigits.size());
  // The read starts at 34 of 36, so only two of the ten bytes asked for exist.
  EXPECT_EQ(read_at(handle, size - 2, 10), "yz");
  char bytes[4];
  EXPECT_EQ(host::read_file(handle, bytes, sizeof bytes), 0);  // at the end
  // Seeking beyond the end is allowed, and a read there returns nothing; only a negative position
  // is refused.
  EXPECT_EQ(read_at(handle, size + 100, 4), "");
  EXPECT_EQ(host::seek_file(handle, -1), -1);
  host::close_file(handle);
}

TEST_F(FileIoTest, OpenReportsDosErrorCodes) {
  make_dir(dir_.host("SUB"));
  struct Case {
    std::string dos_path;
    host::Access access;
    int error;
  };
  // A missing file, a missing directory, a file used as a directory and drive Q: all give the same
  // code. An existing directory is denied for either access.
  const Case cases[] = {
      {dos("MISSING.BIN"), host::Access::read_only, host::kNoSuchFile},
      {dos("NODIR\\DATA.BIN"), host::Access::read_only, host::kNoSuchFile},
      {dos("DATA.BIN\\X"), host::Access::read_only, host::kNoSuchFile},
      {"Q:\\DATA.BIN", host::Access::read_only, host::kNoSuchFile},
      {dos("SUB"), host::Access::read_only, host::kAccessDenied},
      {dos("SUB"), host::Access::read_write, host::kAccessDenied},
  };
  for (const Case& c : cases) {
    int error = -1;
    EXPECT_EQ(open(c.dos_path, c.access, &error), -1) << c.dos_path;
    EXPECT_EQ(error, c.error) << c.dos_path;
  }
}

// Runs the open in a child that is not root (root would bypass the
// permission bits) and returns its error code; -1 when no such child can be
// made.
int open_error_as_nobody(const std::string& dos_path, host::Access access) {
  // The child leaves through _exit, so it never runs the test program's exit handlers or flushes
  // its copy of buffered output.
  const pid_t child = fork();
  if (child == 0) {
    // The group has to change first, because after setuid the child no longer has the right to
    // change it. Status 255 is kept for a failed change of user.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
      _exit(255);
    int error = 0;
    const int handle = host::open_existing(dos_path.c_str(), access,
                                           host::Sharing::deny_none, &error);
    // The error code travels as the exit status, which holds one byte; 0 stands for a successful
    // open.
    _exit(handle >= 0 ? 0 : error);
  }
  int status = 0;
  // A failed fork is tested first, as waitpid with -1 would wait for any child at all.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) == 255) {
    return -1;
  }
  return WEXITSTATUS(status);
}

TEST_F(FileIoTest, PermissionDeniedIsAccessDenied) {
  // The child may run as another user and must be able to pass through the scratch directory;
  // otherwise even the readable file would be denied.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  make_dir(dir_.host("CLOSED"));
  write_bytes(dir_.host("CLOSED/IN.BIN"), "x");
  ASSERT_EQ(chmod(dir_.host("CLOSED").c_str(), 0700), 0);
  write_bytes(dir_.host("NONE.BIN"), "x");
  ASSERT_EQ(chmod(dir_.host("NONE.BIN").c_str(), 0), 0);
  write_bytes(dir_.host("READABLE.BIN"), "x");
  ASSERT_EQ(chmod(dir_.host("READABLE.BIN").c_str(), 0444), 0);
  struct Case {
    std::string dos_path;
    host::Access access;
    int error;
  };
  // READABLE.BIN appears twice to show that the requested access decides: reading succeeds, while
  // read-write is refused and not quietly lowered to read-only.
  const Case cases[] = {
      {dos("NONE.BIN"), host::Access::read_only, host::kAccessDenied},
      {dos("READABLE.BIN"), host::Access::read_write, host::kAccessDenied},
      {dos("READABLE.BIN"), host::Access::read_only, 0},
      {dos("CLOSED\\IN.BIN"), host::Access::read_only, host::kAccessDenied},
  };
  for (const Case& c : cases) {
    const int error = open_error_as_nobody(c.dos_path, c.access);
    if (error < 0) GTEST_SKIP() << "cannot run a child without privileges";
    EXPECT_EQ(error, c.error) << c.dos_path;
  }
}

TEST_F(FileIoTest, FullTableIsTooManyOpenFiles) {
  std::vector<int> handles;
  int error = -1;
  // Fills the table exactly, which works only if no handle is still open from elsewhere in the
  // process.
  for (int i = 0; i < host::kMaxHandles; ++i) {
    handles.push_back(open(dos("DATA.BIN"), host::Access::read_only, &error));
    ASSERT_GE(handles.back(), 0) << "handle " << i;
  }
  EXPECT_EQ(open(dos("DATA.BIN"), host::Access::read_only, &error), -1);
  EXPECT_EQ(error, host::kTooManyOpen);
  EXPECT_EQ(host::close_file(handles[7]), 0);
  // The freed slot is the only one left, so the new open must get the same number. That makes
  // handles[7] valid again, and the loop below closes every entry once.
  EXPECT_EQ(open(dos("DATA.BIN"), host::Access::read_only, &error), handles[7]);
  for (int handle : handles) EXPECT_EQ(host::close_file(handle), 0);
}

TEST_F(FileIoTest, ClosedOrUnknownHandlesAreRefused) {
  int error = -1;
  const int handle = open(dos("DATA.BIN"), host::Access::read_only, &error);
  ASSERT_EQ(host::close_file(handle), 0);
  char byte;
  // Nothing is opened inside the loop, since a new open could take the closed handle's number and
  // make it valid again.
  for (int bad : {handle, -1, host::kMaxHandles}) {
    EXPECT_EQ(host::close_file(bad), -1);
    EXPECT_EQ(host::seek_file(bad, 0), -1);
    EXPECT_EQ(host::read_file(bad, &byte, 1), -1);
    EXPECT_EQ(host::write_file(bad, &byte, 1), -1);
    EXPECT_EQ(host::file_size(bad), -1);
  }
}

}  // namespace
