// libFuzzer target: DOSBox configuration files through the drive map
// (tests/fuzz/dosbox_conf_body.h).
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/dosbox_conf_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem = fuzz::map_drives_from(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "dosbox_conf: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
