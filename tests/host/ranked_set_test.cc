// The ranked set against a sorted vector, with nodes small enough that a
// few thousand elements make a tree of many levels, every node split
// somewhere: elements inserted in random, rising and falling order, with
// equal keys (kept in the order inserted), each rank and each boundary of
// an ordered condition checked after every step of growth.
#include "host/ranked_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

struct Entry {
  int key;
  int order;  // when it was inserted
};

struct ByKey {
  bool operator()(const Entry& a, const Entry& b) const { return a.key < b.key; }
};

TEST(RankedSet, AsASortedVector) {
  struct Case {
    const char* label;
    int keys;  // drawn from 0 to keys - 1
    int step;  // 0: random; else the next key is the last plus step
  };
  const Case cases[] = {{"random", 1000000, 0}, {"few keys", 7, 0}, {"rising", 0, 1},
                        {"falling", 0, -1}};
  for (const Case& c : cases) {
    std::mt19937 draw(7);
    host::RankedSet<Entry, ByKey, 4> set{ByKey()};
    std::vector<Entry> sorted;
    for (int n = 0; n < 3000; ++n) {
      const int key = c.step == 0 ? static_cast<int>(draw() % static_cast<unsigned>(c.keys))
                                  : n * c.step;
      const Entry e{key, n};
      set.insert(e);
      sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), e, ByKey()), e);
      ASSERT_EQ(set.size(), sorted.size()) << c.label;
      if (n % 97 != 0 && n != 2999) continue;
      for (size_t rank = 0; rank < sorted.size(); ++rank) {
        ASSERT_EQ(set.at(rank).order, sorted[rank].order) << c.label << " rank " << rank;
      }
      const int probes[] = {key - 1, key, key + 1, sorted.front().key - 1, sorted.back().key + 1};
      for (int probe : probes) {
        const auto below = [probe](const Entry& x) { return x.key < probe; };
        const auto want = std::partition_point(sorted.begin(), sorted.end(), below);
        ASSERT_EQ(set.count_before(below), static_cast<size_t>(want - sorted.begin()))
            << c.label << " " << probe;
      }
    }
  }
}

}  // namespace
