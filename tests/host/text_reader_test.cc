// Reading DOS text files line by line: CR LF, lone CR, 0x1A, chunks of a
// line longer than the buffer given, and a pair split across buffer loads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/bulletin_lock.h"
#include "host/fault_injection.h"
#include "host/file_io.h"
#include "host/text_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scratch_dir.h"

namespace {

using test_support::dos;
using test_support::write_bytes;

constexpr int kLineSize = 80;  // 79 characters and the NUL

class TextReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { host::fault_disarm(); }
  void TearDown() override { host::fault_disarm(); }

  // Every line read from a file holding bytes, in reads of size.
  std::vector<std::string> lines_of(const std::string& bytes,
                                    int size = kLineSize) {
    write_bytes(dir_.host("IN.TXT"), bytes);
    host::TextReader reader;
    EXPECT_EQ(host::text_open_read(dos("IN.TXT").c_str(), reader), 0);
    std::vector<std::string> lines;
    std::vector<char> line(static_cast<size_t>(size));
    while (host::text_read_line(reader, line.data(), size)) {
      lines.emplace_back(line.data());
    }
    host::text_close(reader);
    return lines;
  }

  ScratchDir dir_{"tobrax-host", 'T'};
};

// What the text of a file reads as: CR LF pairs become LF, and nothing
// after the first 0x1A is there.
std::string text_of(const std::string& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size() && bytes[i] != '\x1A'; ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      continue;
    }
    text += bytes[i];
  }
  return text;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

TEST_F(TextReaderTest, TranslatesLineEnds) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string x79(79, 'x');
  const Case cases[] = {
      {"", {}},
      {"AB\r\nCD\r\n", {"AB\n", "CD\n"}},
      {"AB\nCD\n", {"AB\n", "CD\n"}},
      {"\r\n\r\n", {"\n", "\n"}},
      {"A\rB\r\n", {"A\rB\n"}},
      {"A\r\r\nB", {"A\r\n", "B"}},
      {"AB\r\nCD", {"AB\n", "CD"}},
      {"AB\r", {"AB\r"}},
      {"AB\r\x1A\r\n", {"AB\r"}},
      {"AB\x1A"
       "CD\r\n",
       {"AB"}},
      {"AB\r\n\x1A"
       "CD\r\n",
       {"AB\n"}},
      {"\x1A"
       "AB",
       {}},
      // 79 characters fill one read; a CR LF pair counts as one of them.
      {x79 + "\r\n", {x79, "\n"}},
      {std::string(78, 'x') + "\r\nB", {std::string(78, 'x') + "\n", "B"}},
      {std::string(100, 'y') + "\r\n",
       {std::string(79, 'y'), std::string(21, 'y') + "\n"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lines_of(c.bytes), c.lines) << testing::PrintToString(c.bytes);
  }
}

TEST_F(TextReaderTest, PairSplitAcrossBufferLoadsIsOneLineFeed) {
  // The reader loads a buffer at a time; put the CR at the last byte of a
  // load, just before it, and just after it.
  const size_t load = sizeof(host::TextReader::buffer);
  for (size_t cr : {load - 2, load - 1, load, 2 * load - 1}) {
    std::string bytes;
    for (size_t i = 0; bytes.size() < cr; ++i) {
      bytes += (i % 37 == 36) ? '\n' : static_cast<char>('a' + i % 26);
    }
    bytes += "\r\nnext line\r\n";
    bytes += "lone\rcr" + std::string(load, 'z') + "\r";
    const std::vector<std::string> lines = lines_of(bytes);
    EXPECT_EQ(joined(lines), text_of(bytes)) << "CR at " << cr;
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), 79u);
      const size_t feed = line.find('\n');
      EXPECT_TRUE(feed == std::string::npos || feed == line.size() - 1)
          << "a line feed ends its line";
    }
  }
  // A lone CR as the last byte of a load stays a CR.
  std::string bytes(load - 1, 'q');
  bytes += "\rq";
  EXPECT_EQ(joined(lines_of(bytes)), bytes);
}

TEST_F(TextReaderTest, SmallReadSizesTakeChunks) {
  EXPECT_EQ(lines_of("ABCDE\r\n", 3),
            (std::vector<std::string>{"AB", "CD", "E\n"}));
  EXPECT_EQ(lines_of("ABC", 1), std::vector<std::string>{});
}

TEST_F(TextReaderTest, ShortReadsDoNotEndTheFile) {
  std::string bytes;
  for (int i = 0; i < 60; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  for (long k : {1, 2}) {
    host::fault_arm(host::Op::read, k, 0);
    EXPECT_EQ(joined(lines_of(bytes)), text_of(bytes)) << "short read " << k;
    EXPECT_TRUE(host::fault_fired());
  }
}

TEST_F(TextReaderTest, FailedReadEndsTheFile) {
  const size_t load = sizeof(host::TextReader::buffer);
  const std::string bytes = std::string(load + 88, 'a') + "\r\n" + "tail\r\n";
  host::fault_arm(host::Op::read, 2, host::kIoError);
  EXPECT_EQ(joined(lines_of(bytes)), std::string(load, 'a'));
}

TEST_F(TextReaderTest, NothingLeftLeavesTheLineUntouched) {
  write_bytes(dir_.host("IN.TXT"),
              "one\r\n\x1A"
              "two\r\n");
  host::TextReader reader;
  ASSERT_EQ(host::text_open_read(dos("in.txt").c_str(), reader), 0);
  char line[kLineSize];
  ASSERT_TRUE(host::text_read_line(reader, line, kLineSize));
  EXPECT_STREQ(line, "one\n");
  std::strcpy(line, "kept");
  EXPECT_FALSE(host::text_read_line(reader, line, kLineSize));
  EXPECT_FALSE(host::text_read_line(reader, line, kLineSize));
  EXPECT_STREQ(line, "kept");
  host::text_close(reader);
  EXPECT_FALSE(host::text_read_line(reader, line, kLineSize));
}

TEST_F(TextReaderTest, MissingFileIsReported) {
  host::TextReader reader;
  EXPECT_EQ(host::text_open_read(dos("NONE.TXT").c_str(), reader),
            host::kNoSuchFile);
  char line[kLineSize] = "kept";
  EXPECT_FALSE(host::text_read_line(reader, line, kLineSize));
  EXPECT_STREQ(line, "kept");
  host::text_close(reader);
}

// A reader is made ready in place at each open: one that has read a file to
// its end, or failed to open, reads the next file from its start.
TEST_F(TextReaderTest, AReaderOpenedAgainStartsAfresh) {
  write_bytes(dir_.host("A.TXT"), "first\r\n\x1A");
  write_bytes(dir_.host("B.TXT"), "second\r\n");
  host::TextReader reader;
  char line[kLineSize];
  ASSERT_EQ(host::text_open_read(dos("A.TXT").c_str(), reader), 0);
  ASSERT_TRUE(host::text_read_line(reader, line, kLineSize));
  EXPECT_FALSE(host::text_read_line(reader, line, kLineSize));
  host::text_close(reader);
  EXPECT_EQ(host::text_open_read(dos("NONE.TXT").c_str(), reader), host::kNoSuchFile);
  EXPECT_FALSE(host::text_read_line(reader, line, kLineSize));
  ASSERT_EQ(host::text_open_read(dos("B.TXT").c_str(), reader), 0);
  ASSERT_TRUE(host::text_read_line(reader, line, kLineSize));
  EXPECT_STREQ(line, "second\n");
  host::text_close(reader);
}

// Under a taken lock the plain bulletin is read where the lock found it; a
// lock not taken names no file.
TEST_F(TextReaderTest, ALockedBulletinIsReadWhereTheLockFoundIt) {
  write_bytes(dir_.host("BLT10"), "top\r\n");
  host::BulletinLock lock;
  host::TextReader reader;
  char line[kLineSize] = "kept";
  EXPECT_NE(host::text_open_locked(lock, reader), 0);
  EXPECT_FALSE(host::text_read_line(reader, line, kLineSize));
  EXPECT_STREQ(line, "kept");
  ASSERT_EQ(host::bulletin_lock_take(dos("blt10").c_str(), 0, lock), 0);
  ASSERT_EQ(host::text_open_locked(lock, reader), 0);
  ASSERT_TRUE(host::text_read_line(reader, line, kLineSize));
  EXPECT_STREQ(line, "top\n");
  host::text_close(reader);
  host::bulletin_lock_release(lock);
}

}  // namespace
