// The fault walk's main: the walk of both programs, or, started again by
// run_in_child, one run of a program with a fault armed.
#include <gtest/gtest.h>

#include "tests/faults/child_run.h"

int main(int argc, char** argv) {
  if (faults::is_child()) faults::be_the_program(argc, argv);
  faults::set_self_path(argv[0]);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
