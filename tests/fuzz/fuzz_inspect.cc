// libFuzzer target: tobrax-inspect's check and users on the inputs of the
// open-and-retrieve harness (tests/fuzz/inspect_body.h).
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/inspect_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::InspectOutcome out = fuzz::inspect_set(data, size);
  if (!out.problem.empty()) {
    std::fprintf(stderr, "inspect: %s\n", out.problem.c_str());
    std::abort();
  }
  return 0;
}
