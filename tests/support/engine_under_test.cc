/*
 * Holds the run's engine variant and its one engine record in static storage.
 * choose_engine_under_test sets the variant from the command line and has to run after GoogleTest
 * has removed its own flags, since it refuses arguments it does not know.
 */
#include "tests/support/engine_under_test.h"

#include <cstdio>
#include <cstring>

namespace test_support {

namespace {

EngineVariant variant = EngineVariant::shared_access;
Engine engine;

}  // namespace

EngineVariant engine_under_test() { return variant; }

Engine& test_engine() { return engine; }

const char* engine_argument(EngineVariant v) {
  return v == EngineVariant::shared_access ? "--engine=shared" : "--engine=single";
}

bool choose_engine_under_test(int argc, char** argv, bool listing) {
  // A listing needs no variant, so it counts as named and keeps the shared-access default.
  bool named = listing;
  // When both variants are given the last one wins; an unknown argument ends the scan at once.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], engine_argument(EngineVariant::shared_access)) == 0) {
      variant = EngineVariant::shared_access;
      named = true;
    } else if (std::strcmp(argv[i], engine_argument(EngineVariant::single_user)) == 0) {
      variant = EngineVariant::single_user;
      named = true;
    } else {
      std::fprintf(stderr, "%s: unknown argument %s\n", argv[0], argv[i]);
      return false;
    }
  }
  if (!named) {
    std::fprintf(stderr, "%s: name the engine variant: --engine=shared or --engine=single\n",
                 argv[0]);
  }
  return named;
}

}  // namespace test_support
