// libFuzzer target: the generator's configuration records and old bulletin
// through its own reading and writing code (tests/fuzz/generator_input_body.h).
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/generator_input_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::GeneratorOutcome out = fuzz::read_configs_and_bulletin(data, size);
  if (!out.problem.empty()) {
    std::fprintf(stderr, "generator_input: %s\n", out.problem.c_str());
    std::abort();
  }
  return 0;
}
