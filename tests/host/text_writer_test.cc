// Writing DOS text files and replacing a bulletin pair: LF becomes CR LF,
// the new pair takes the old pair's permission bits, and a failure at any
// step leaves the old pair byte for byte and no new file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "host/fault_injection.h"
#include "host/file_io.h"
#include "host/text_file.h"
#include "tests/host/scratch_dir.h"
#include "tests/host/system_call_log.h"

namespace {

using host::Op;
using host_test::dos;
using host_test::make_dir;
using host_test::names_in;
using host_test::read_bytes;
using host_test::ScratchDir;
using host_test::write_bytes;

using Names = std::vector<std::string>;

std::string dos_text(const std::string& text) {
  std::string bytes;
  for (char c : text)
    bytes += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return bytes;
}

// Several buffers' worth of lines, so that writing flushes more than once.
std::string long_text(char letter) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += std::string(1 + i % 9, letter) + "\n";
  return text;
}

mode_t mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

class TextWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { host::fault_disarm(); }
  void TearDown() override { host::fault_disarm(); }

  // Writes and commits a pair the way the bulletin does; 0 or the reason.
  int write_pair(const std::string& first_path, const std::string& first_text,
                 const std::string& second_path,
                 const std::string& second_text) {
    int error = host::text_create_beside(first_path.c_str(), first_);
    if (error != 0) return error;
    error = host::text_create_beside(second_path.c_str(), second_);
    if (error != 0) {
      host::text_discard(first_);
      return error;
    }
    host::text_write(first_, first_text.data(), first_text.size());
    host::text_write(second_, second_text.data(), second_text.size());
    return host::text_commit_pair(first_, second_);
  }

  void write_old_pair(const std::string& plain, const std::string& twin) {
    write_bytes(dir_.host("BLT10"), plain);
    write_bytes(dir_.host("BLT10G"), twin);
    ASSERT_EQ(chmod(dir_.host("BLT10").c_str(), 0640), 0);
    ASSERT_EQ(chmod(dir_.host("BLT10G").c_str(), 0604), 0);
  }

  ScratchDir dir_;
  host::TextWriter first_;
  host::TextWriter second_;
};

TEST_F(TextWriterTest, WritesEveryLineFeedAsCrLf) {
  const std::string cases[] = {
      "",
      "one\n",
      "a\nb\n\nc",
      "\n",
      "kept\r\n",
      "no line feed",
      long_text('x'),
      std::string(1023, 'y') + "\n" + std::string(1022, 'z') + "\n\n",
  };
  for (const std::string& text : cases) {
    ASSERT_EQ(write_pair(dos("A.TXT"), text, dos("B.TXT"), text + "\n"), 0);
    EXPECT_EQ(read_bytes(dir_.host("A.TXT")), dos_text(text));
    EXPECT_EQ(read_bytes(dir_.host("B.TXT")), dos_text(text + "\n"));
  }
  EXPECT_EQ(names_in(dir_.path()), (Names{"A.TXT", "B.TXT"}));
}

TEST_F(TextWriterTest, TextMayArriveInPieces) {
  ASSERT_EQ(host::text_create_beside(dos("A.TXT").c_str(), first_), 0);
  ASSERT_EQ(host::text_create_beside(dos("B.TXT").c_str(), second_), 0);
  const std::string text = long_text('p');
  for (size_t at = 0; at < text.size(); at += 7) {
    host::text_write(first_, text.data() + at,
                     std::min<size_t>(7, text.size() - at));
  }
  ASSERT_EQ(host::text_commit_pair(first_, second_), 0);
  EXPECT_EQ(read_bytes(dir_.host("A.TXT")), dos_text(text));
  EXPECT_EQ(read_bytes(dir_.host("B.TXT")), "");
}

TEST_F(TextWriterTest, CommitReplacesThePairKeepingPermissionBits) {
  write_old_pair("old plain\r\n", "old twin\r\n");
  ASSERT_EQ(write_pair(dos("BLT10"), "new plain\n", dos("BLT10G"), "new twin"),
            0);
  EXPECT_EQ(read_bytes(dir_.host("BLT10")), "new plain\r\n");
  EXPECT_EQ(read_bytes(dir_.host("BLT10G")), "new twin");
  EXPECT_EQ(mode_of(dir_.host("BLT10")), 0640u);
  EXPECT_EQ(mode_of(dir_.host("BLT10G")), 0604u);
  EXPECT_EQ(names_in(dir_.path()), (Names{"BLT10", "BLT10G"}));
}

TEST_F(TextWriterTest, CommitCreatesMissingTargetsWithDefaultMode) {
  const mode_t mask = umask(022);
  ASSERT_EQ(write_pair(dos("BLT10"), "plain\n", dos("BLT10G"), "twin\n"), 0);
  umask(mask);
  EXPECT_EQ(read_bytes(dir_.host("BLT10")), "plain\r\n");
  EXPECT_EQ(read_bytes(dir_.host("BLT10G")), "twin\r\n");
  EXPECT_EQ(mode_of(dir_.host("BLT10")), 0644u);
  EXPECT_EQ(names_in(dir_.path()), (Names{"BLT10", "BLT10G"}));
}

TEST_F(TextWriterTest, CommitReplacesAnExistingCaseVariant) {
  write_bytes(dir_.host("blt10"), "old");
  write_bytes(dir_.host("Blt10g"), "old");
  ASSERT_EQ(write_pair(dos("BLT10"), "plain\n", dos("BLT10G"), "twin\n"), 0);
  EXPECT_EQ(names_in(dir_.path()), (Names{"Blt10g", "blt10"}));
  EXPECT_EQ(read_bytes(dir_.host("blt10")), "plain\r\n");
  EXPECT_EQ(read_bytes(dir_.host("Blt10g")), "twin\r\n");
}

struct StepFault {
  Op op;
  long k;
  int error;   // armed
  int result;  // the commit's
};

// Each step of writing and committing a pair whose old files both exist:
// two creates, several flushes, two syncs, two closes, then the second name
// of the old first file, the first rename and the second rename.
const StepFault kEveryStep[] = {
    {Op::open, 1, host::kAccessDenied, host::kAccessDenied},
    {Op::open, 2, host::kTooManyOpen, host::kTooManyOpen},
    {Op::write, 1, host::kNoSpace, host::kNoSpace},
    {Op::write, 1, 0, host::kNoSpace},
    {Op::write, 3, host::kIoError, host::kIoError},
    {Op::sync, 1, host::kIoError, host::kIoError},
    {Op::sync, 2, host::kIoError, host::kIoError},
    {Op::close, 1, host::kIoError, host::kIoError},
    {Op::close, 2, host::kIoError, host::kIoError},
    {Op::rename, 1, host::kIoError, host::kIoError},
    {Op::rename, 2, host::kAccessDenied, host::kAccessDenied},
    {Op::rename, 3, host::kIoError, host::kIoError},
};

TEST_F(TextWriterTest, FailureAtAnyStepKeepsTheOldPair) {
  const std::string old_plain = dos_text(long_text('o'));
  const std::string old_twin = "\x1b[0;1;34m\r\nold twin\r\n";
  for (const StepFault& fault : kEveryStep) {
    write_old_pair(old_plain, old_twin);
    host::fault_arm(fault.op, fault.k, fault.error);
    const int result =
        write_pair(dos("BLT10"), long_text('n'), dos("BLT10G"), long_text('m'));
    const std::string step = "op " +
                             std::to_string(static_cast<int>(fault.op)) +
                             " call " + std::to_string(fault.k);
    EXPECT_TRUE(host::fault_fired()) << step;
    EXPECT_EQ(result, fault.result) << step;
    EXPECT_EQ(read_bytes(dir_.host("BLT10")), old_plain) << step;
    EXPECT_EQ(read_bytes(dir_.host("BLT10G")), old_twin) << step;
    EXPECT_EQ(mode_of(dir_.host("BLT10")), 0640u) << step;
    EXPECT_EQ(names_in(dir_.path()), (Names{"BLT10", "BLT10G"})) << step;
    host::fault_disarm();
  }
}

TEST_F(TextWriterTest, FailureWithoutAnOldPairLeavesNoFiles) {
  // No old first file: there is no second name to take, so the renames are
  // the first and second rename-class steps.
  const StepFault cases[] = {
      {Op::write, 2, host::kNoSpace, host::kNoSpace},
      {Op::sync, 2, host::kIoError, host::kIoError},
      {Op::rename, 1, host::kIoError, host::kIoError},
      {Op::rename, 2, host::kIoError, host::kIoError},
  };
  for (const StepFault& fault : cases) {
    host::fault_arm(fault.op, fault.k, fault.error);
    EXPECT_EQ(write_pair(dos("BLT10"), long_text('n'), dos("BLT10G"), "twin\n"),
              fault.result);
    EXPECT_TRUE(host::fault_fired());
    EXPECT_EQ(names_in(dir_.path()), Names{});
    host::fault_disarm();
  }
}

TEST_F(TextWriterTest, WithoutHardLinksTheOldFileIsMovedAside) {
  write_old_pair("old\r\n", "old\r\n");
  host::fault_arm(Op::rename, 1, EPERM);  // as a file system without links
  ASSERT_EQ(write_pair(dos("BLT10"), "new\n", dos("BLT10G"), "new\n"), 0);
  EXPECT_TRUE(host::fault_fired());
  EXPECT_EQ(host::fault_calls(Op::rename), 4);
  EXPECT_EQ(read_bytes(dir_.host("BLT10")), "new\r\n");
  EXPECT_EQ(read_bytes(dir_.host("BLT10G")), "new\r\n");
  EXPECT_EQ(names_in(dir_.path()), (Names{"BLT10", "BLT10G"}));
}

// Without hard links the old first file leaves its name for a moment; when
// a rename of a new file then fails (the first, or the second), it comes
// back byte for byte and nothing else is left.
TEST_F(TextWriterTest, WithoutHardLinksAFailedRenameBringsTheOldFileBack) {
  const std::string old_plain = dos_text(long_text('o'));
  const std::string old_twin = "old twin\r\n";
  // The renames: the old first file aside, the first new file, the second.
  for (long failing : {2L, 3L}) {
    SCOPED_TRACE("rename " + std::to_string(failing) + " fails");
    write_old_pair(old_plain, old_twin);
    host_test::SystemCallLog log;
    log.refuse_links();
    log.fail_rename(failing, EIO);
    EXPECT_EQ(write_pair(dos("BLT10"), "new\n", dos("BLT10G"), "new\n"), host::kIoError);
    bool link_refused = false;
    bool moved_aside = false;
    for (const host_test::SystemCall& call : log.calls()) {
      link_refused |= call.name == "link" && call.from == dir_.host("BLT10");
      moved_aside |= call.name == "rename" && call.from == dir_.host("BLT10");
    }
    EXPECT_TRUE(link_refused && moved_aside);
    EXPECT_EQ(read_bytes(dir_.host("BLT10")), old_plain);
    EXPECT_EQ(read_bytes(dir_.host("BLT10G")), old_twin);
    EXPECT_EQ(mode_of(dir_.host("BLT10")), 0640u);
    EXPECT_EQ(names_in(dir_.path()), (Names{"BLT10", "BLT10G"}));
  }
}

// Each new file's data is flushed to disk before the file takes its
// target's name: the real fsync of the new file comes after its last write
// and before its rename.
TEST_F(TextWriterTest, EachNewFileIsOnDiskBeforeItsRename) {
  write_old_pair("old plain\r\n", "old twin\r\n");
  host_test::SystemCallLog log;
  ASSERT_EQ(write_pair(dos("BLT10"), long_text('n'), dos("BLT10G"), "new twin\n"), 0);
  const std::vector<host_test::SystemCall>& calls = log.calls();
  for (const char* name : {"BLT10", "BLT10G"}) {
    SCOPED_TRACE(name);
    size_t renamed = calls.size();
    for (size_t i = 0; i < calls.size(); ++i) {
      if (calls[i].name == "rename" && calls[i].to == dir_.host(name)) renamed = i;
    }
    ASSERT_LT(renamed, calls.size()) << "no rename onto it";
    EXPECT_NE(calls[renamed].file, 0u);
    bool written = false;
    bool flushed = false;  // since the last write
    for (size_t i = 0; i < renamed; ++i) {
      if (calls[i].file != calls[renamed].file) continue;
      if (calls[i].name == "pwrite") {
        written = true;
        flushed = false;
      }
      if (calls[i].name == "fsync") flushed = true;
    }
    EXPECT_TRUE(written);
    EXPECT_TRUE(flushed) << "the new file's data was not flushed before its rename";
  }
}

TEST_F(TextWriterTest, CreateRefusesMissingDirectoriesAndDirectories) {
  make_dir(dir_.host("SUB"));
  const std::pair<std::string, int> cases[] = {
      {dos("NODIR\\BLT10"), host::kNoSuchFile},
      {"Q:\\BLT10", host::kNoSuchFile},
      {dos("SUB"), host::kAccessDenied},
  };
  for (const auto& [path, error] : cases) {
    EXPECT_EQ(host::text_create_beside(path.c_str(), first_), error) << path;
    EXPECT_TRUE(first_.failed);
  }
  EXPECT_EQ(names_in(dir_.path()), Names{"SUB"});
}

// One file alone (a web page): its bytes as they are, the old file's
// permission bits, and at any failed step the old file whole and no new
// file beside it.
TEST_F(TextWriterTest, SingleCommitReplacesOneFileOrLeavesItWhole) {
  const std::string page = long_text('p');  // line feeds that stay line feeds
  const auto write_page = [&] {
    int error = host::text_create_beside(dos("last10.html").c_str(), first_);
    if (error != 0) return error;
    host::text_write_bytes(first_, page.data(), page.size());
    return host::text_commit(first_);
  };
  const StepFault kSteps[] = {
      {Op::open, 1, host::kAccessDenied, host::kAccessDenied},
      {Op::write, 1, host::kNoSpace, host::kNoSpace},
      {Op::write, 2, 0, host::kNoSpace},
      {Op::sync, 1, host::kIoError, host::kIoError},
      {Op::close, 1, host::kIoError, host::kIoError},
      {Op::rename, 1, host::kAccessDenied, host::kAccessDenied},
  };
  for (const StepFault& fault : kSteps) {
    write_bytes(dir_.host("last10.html"), "old page\n");
    ASSERT_EQ(chmod(dir_.host("last10.html").c_str(), 0640), 0);
    host::fault_arm(fault.op, fault.k, fault.error);
    const std::string step = "op " + std::to_string(static_cast<int>(fault.op)) +
                             " call " + std::to_string(fault.k);
    EXPECT_EQ(write_page(), fault.result) << step;
    EXPECT_TRUE(host::fault_fired()) << step;
    EXPECT_EQ(read_bytes(dir_.host("last10.html")), "old page\n") << step;
    EXPECT_EQ(names_in(dir_.path()), Names{"last10.html"}) << step;
    host::fault_disarm();
  }
  ASSERT_EQ(write_page(), 0);
  EXPECT_EQ(read_bytes(dir_.host("last10.html")), page);
  EXPECT_EQ(mode_of(dir_.host("last10.html")), 0640u);
  EXPECT_EQ(names_in(dir_.path()), Names{"last10.html"});
}

TEST_F(TextWriterTest, DiscardRemovesTheNewFile) {
  write_bytes(dir_.host("BLT10"), "old");
  ASSERT_EQ(host::text_create_beside(dos("BLT10").c_str(), first_), 0);
  host::text_write(first_, "new\n", 4);
  EXPECT_EQ(names_in(dir_.path()).size(), 2u);
  host::text_discard(first_);
  EXPECT_EQ(names_in(dir_.path()), Names{"BLT10"});
  EXPECT_EQ(read_bytes(dir_.host("BLT10")), "old");
}

}  // namespace
