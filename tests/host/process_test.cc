// Console output and the end of the process, seen from outside: a child
// writes to a file standing in for the console and ends with a status.
#include "host/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/file_bytes.h"
#include "tests/support/scratch_dir.h"

namespace {

using test_support::read_bytes;

// Runs body in a child whose standard output is the file out, and returns
// the child's exit status (-1 when it did not exit).
template <typename Body>
int run_child(const std::string& out, Body body) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, 1) < 0) _exit(250);
    body();
    _exit(251);  // body should not return
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

TEST(ProcessTest, ExitStatusIsTheCodesLowByte) {
  ScratchDir dir{"tobrax-host", 'T'};
  const std::pair<int, int> cases[] = {{0, 0},    {1, 1},   {13, 13},
                                       {-1, 255}, {256, 0}, {0x1FE, 0xFE}};
  for (const auto& [code, status] : cases) {
    EXPECT_EQ(
        run_child(dir.host("out"), [code = code] { host::exit_process(code); }),
        status)
        << code;
  }
}

TEST(ProcessTest, NothingPrintedIsLostAtExit) {
  ScratchDir dir{"tobrax-host", 'T'};
  const std::string long_name(3000, 'n');
  const int status = run_child(dir.host("out"), [&] {
    host::console_printf("\nTOBRAX v%d.%s/M\n", 6, "0");
    host::console_write("raw\n", 4);
    host::console_printf("[%s] %ld\n", long_name.c_str(), -7L);
    std::printf("stdio last");  // buffered by the C library, not by us
    host::exit_process(-1);
  });
  EXPECT_EQ(status, 255);
  EXPECT_EQ(read_bytes(dir.host("out")),
            "\nTOBRAX v6.0/M\nraw\n[" + long_name + "] -7\nstdio last");
}

TEST(ProcessTest, LocalDateIsACalendarDate) {
  int month = 0, day = 0, year = 0;
  host::local_date(&month, &day, &year);
  EXPECT_GE(month, 1);
  EXPECT_LE(month, 12);
  EXPECT_GE(day, 1);
  EXPECT_LE(day, 31);
  EXPECT_GE(year, 1980);  // a full year, not years since 1900
}

}  // namespace
