// The main of the tests that run over either engine variant: after
// GoogleTest's own flags, --engine=shared or --engine=single names the
// variant of the run.
#include <gtest/gtest.h>

#include "tests/support/engine_under_test.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!test_support::choose_engine_under_test(argc, argv, GTEST_FLAG_GET(list_tests))) return 2;
  return RUN_ALL_TESTS();
}
