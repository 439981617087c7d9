// The DOS names DOSBox gives a large host folder, as a run computes them on
// a drive the DOSBox configuration maps: host::dosbox_short_names over
// folders of 10,000 to 300,000 names, beside the plain-way reference it
// must match (tests/host/dosbox_names_reference.h), whose cost grows with
// the square of the folder.
//
//   tobrax-bench-aliases [Google Benchmark flags]
//
// Benchmarks are named BM_<Code>/<kind>/<names>: Code is Aliases (the
// program's) or Reference, kind is "random" (names of 5 to 20 random
// letters and digits, half with an extension) or "common" (file000001.txt
// up to the folder's size, the names sharing their beginning, in a shuffled
// read order, as a hashed folder reads them). The counter per_name is the
// time one name costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "host/dosbox_names.h"
#include "tests/host/dosbox_names_reference.h"

namespace {

enum class Kind { random, common };

std::vector<std::string> folder(Kind kind, size_t size) {
  std::mt19937_64 draw(size);
  std::vector<std::string> names;
  names.reserve(size);
  if (kind == Kind::common) {
    char name[32];
    for (size_t k = 1; k <= size; ++k) {
      std::snprintf(name, sizeof name, "file%06zu.txt", k);
      names.emplace_back(name);
    }
    std::shuffle(names.begin(), names.end(), draw);
    return names;
  }
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::uniform_int_distribution<size_t> length(5, 20);
  std::uniform_int_distribution<size_t> letter(0, sizeof kChars - 2);
  for (size_t k = 0; k < size; ++k) {
    std::string name;
    for (size_t n = length(draw); n > 0; --n) name += kChars[letter(draw)];
    if (draw() % 2 == 0) name += ".txt";
    names.push_back(std::move(name));
  }
  return names;
}

template <void (*Names)(const std::vector<std::string>&, std::vector<std::string>&,
                        std::vector<int>&)>
void BM_Names(benchmark::State& state, Kind kind) {
  const std::vector<std::string> names = folder(kind, static_cast<size_t>(state.range(0)));
  std::vector<std::string> dos_names;
  std::vector<int> numbers;
  for (auto _ : state) {
    Names(names, dos_names, numbers);
    benchmark::DoNotOptimize(dos_names.data());
  }
  state.counters["per_name"] = benchmark::Counter(
      static_cast<double>(names.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Aliases(benchmark::State& state, Kind kind) {
  BM_Names<host::dosbox_short_names>(state, kind);
}
void BM_Reference(benchmark::State& state, Kind kind) {
  BM_Names<reference::dosbox_short_names>(state, kind);
}

BENCHMARK_CAPTURE(BM_Aliases, random, Kind::random)
    ->Arg(10000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Aliases, common, Kind::common)
    ->Arg(10000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Reference, random, Kind::random)
    ->Arg(10000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Reference, common, Kind::common)
    ->Arg(10000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
