// The fault walk's main: the tests of the program that --engine names, or,
// started again by run_in_child, one run of that program with a fault armed.
#include <gtest/gtest.h>

#include "tests/faults/child_run.h"
#include "tests/support/engine_under_test.h"

int main(int argc, char** argv) {
  if (faults::is_child()) faults::be_the_program(argc, argv);
  faults::set_self_path(argv[0]);
  testing::InitGoogleTest(&argc, argv);
  if (!test_support::choose_engine_under_test(argc, argv, GTEST_FLAG_GET(list_tests))) return 2;
  return RUN_ALL_TESTS();
}
