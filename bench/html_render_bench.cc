// The web page of a twin made in process, as tobrax-html makes it: the code
// page's characters taken from the converter, the twin shown on the screen
// model and written out as the page (no file written). Google Benchmark;
// the twin is the file TOBRAX_BENCH_TWIN names (scripts/bench-html).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/code_page.h"
#include "tools/html/page.h"

namespace {

std::vector<uint8_t> twin_bytes() {
  const char* path = std::getenv("TOBRAX_BENCH_TWIN");
  std::ifstream in(path == nullptr ? "" : path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "tobrax-bench-html: set TOBRAX_BENCH_TWIN to a twin\n");
    std::exit(2);
  }
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void BM_RenderTwin(benchmark::State& state) {
  const std::vector<uint8_t> twin = twin_bytes();
  std::string page;
  for (auto _ : state) {
    char32_t code_points[256];
    if (host::cp437_code_points(code_points) != 0 ||
        html::render_page(twin.data(), twin.size(), code_points, page) !=
            html::PageResult::done) {
      state.SkipWithError("the twin cannot be rendered");
      break;
    }
    benchmark::DoNotOptimize(page.data());
  }
  state.counters["page_bytes"] = static_cast<double>(page.size());
}
BENCHMARK(BM_RenderTwin)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
