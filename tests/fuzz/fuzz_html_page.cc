// libFuzzer target: DOS text files through the web page and the JSON twin
// (tests/fuzz/html_page_body.h).
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/html_page_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem = fuzz::render_page_from(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "html_page: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
