// The engine variant a test run is over. The engine tests are built once
// and run once per variant: CTest lists each test twice, as shared.* with
// --engine=shared and as single.* with --engine=single
// (engine_test_main.cc), so that every case holds for TOBRAXM's engine and
// for TOBRAXS's.
#pragma once

#include "isam/engine_state.h"

namespace test_support {

EngineVariant engine_under_test();

// The run's one engine record, made fresh by each test's fixture.
Engine& test_engine();

// The argument that names the variant: "--engine=shared", "--engine=single".
const char* engine_argument(EngineVariant variant);

// Takes the variant from the arguments GoogleTest left (argv[1..]); false,
// with the reason on standard error, for any other argument, or when none
// names the variant and the run is not a listing of the tests.
bool choose_engine_under_test(int argc, char** argv, bool listing);

inline bool shared_access_under_test() {
  return engine_under_test() == EngineVariant::shared_access;
}

}  // namespace test_support
