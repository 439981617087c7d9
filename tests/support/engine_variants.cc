/*
 * Keeps the tests' single engine record in static storage and maps each variant to its short name
 * and its program's name.
 */
#include "tests/support/engine_variants.h"

namespace test_support {

namespace {

Engine engine;

}  // namespace

Engine& test_engine() { return engine; }

const char* variant_name(EngineVariant variant) {
  return variant == EngineVariant::shared_access ? "shared" : "single";
}

const char* program_of(EngineVariant variant) {
  return variant == EngineVariant::shared_access ? "TOBRAXM" : "TOBRAXS";
}

}  // namespace test_support
