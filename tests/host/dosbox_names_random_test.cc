// DOSBox's DOS names of random folders, as host::dosbox_short_names gives
// them, against the plain-way reference (dosbox_names_reference.h). The
// folders are drawn to meet what makes the numbering hard: names sharing
// their beginnings (numbers past 9, 99 and 999, so that aliases of one
// beginning take several shapes), case variants of one name, real names that
// look like aliases, leading dots, blanks, many dots, long and empty
// extensions, bytes that sort beside and beyond "~". Each folder comes from
// its own seed, so a failure names the folder that shows it.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/dosbox_names.h"
#include "tests/host/dosbox_names_reference.h"

namespace {

constexpr unsigned kFolders = 400;

std::vector<std::string> random_folder(unsigned seed) {
  std::mt19937 draw(seed);
  auto chance = [&draw](unsigned percent) { return draw() % 100 < percent; };
  auto pick = [&draw](const std::string& from) { return from[draw() % from.size()]; };
  auto text = [&](const std::string& from, unsigned most) {
    std::string out;
    for (unsigned n = draw() % (most + 1); n > 0; --n) out += pick(from);
    return out;
  };
  // A few beginnings the folder's names share (some longer than a base),
  // often only one, so that the numbers climb high.
  std::vector<std::string> stems(chance(30) ? 1 : 1 + draw() % 5);
  for (std::string& stem : stems) stem = text("abc", 10);
  if (stems.size() == 1) stems[0] = "abcdef" + text("abc", 4);
  // From 1 to 4,096 names, as many folders of each order of size; those of
  // one beginning often large.
  const size_t most = stems.size() == 1 && chance(25) ? 4096 : size_t{2} << (draw() % 12);
  const size_t size = 1 + draw() % most;
  std::set<std::string> taken;
  std::vector<std::string> names;
  while (names.size() < size) {
    std::string name = stems[draw() % stems.size()];
    if (chance(10)) {
      // A real name in the form of an alias.
      name = name.substr(0, draw() % 7) + "~" + text("0123456789", 3);
    } else {
      name += text("0123456789ab~", chance(20) ? 6 : 2);
    }
    if (chance(40)) name += "." + text("txdo", 5);
    if (chance(10)) name += "." + text("txdo", 3);
    if (chance(5)) name += ".";
    if (chance(10)) name.insert(draw() % (name.size() + 1), " ");
    if (chance(5)) name.insert(draw() % (name.size() + 1), std::string(1, pick("[;{|}\x7f\xe9")));
    if (chance(10)) name.insert(0, chance(50) ? "." : "..");
    for (char& c : name) {
      if (c >= 'a' && c <= 'z' && chance(15)) c = static_cast<char>(c - 'a' + 'A');
    }
    if (chance(2)) name = std::string(1 + draw() % 3, '.');
    if (name.empty() || !taken.insert(name).second) continue;
    names.push_back(name);
  }
  return names;
}

TEST(DosboxNames, RandomFoldersAsThePlainWayNamesThem) {
  for (unsigned seed = 1; seed <= kFolders; ++seed) {
    const std::vector<std::string> names = random_folder(seed);
    std::vector<std::string> want;
    std::vector<int> want_numbers;
    reference::dosbox_short_names(names, want, want_numbers);
    std::vector<std::string> got;
    std::vector<int> got_numbers;
    host::dosbox_short_names(names, got, got_numbers);
    ASSERT_EQ(got.size(), names.size());
    ASSERT_EQ(got_numbers.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      ASSERT_TRUE(got[i] == want[i] && got_numbers[i] == want_numbers[i])
          << "folder " << seed << " of " << names.size() << " names, name " << i << " \""
          << names[i] << "\": " << got[i] << " (" << got_numbers[i] << "), not " << want[i]
          << " (" << want_numbers[i] << ")";
    }
  }
}

}  // namespace
