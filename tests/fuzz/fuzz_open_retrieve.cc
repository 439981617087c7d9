// libFuzzer target: open a user file set and retrieve a key through
// user_index (tests/fuzz/open_retrieve_body.h). Built once for each engine
// variant (TOBRAX_FUZZ_SHARED_ENGINE 1 or 0).
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/open_retrieve_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr EngineVariant kVariant =
      TOBRAX_FUZZ_SHARED_ENGINE ? EngineVariant::shared_access : EngineVariant::single_user;
  const fuzz::RetrieveOutcome out = fuzz::open_and_retrieve(kVariant, data, size);
  if (!out.problem.empty()) {
    std::fprintf(stderr, "open_retrieve: %s\n", out.problem.c_str());
    std::abort();
  }
  return 0;
}
