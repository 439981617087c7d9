/*
 * Computes the test's users from their numbers alone, with no stored state. The writer and the
 * test are separate processes, and each can work out the same names, calls and From texts without
 * passing them along. Any change to the formulas therefore has to reach both programs.
 * initial_members fixes the record order in which the writer builds the file.
 */
#include "tests/live/population.h"

namespace live {

namespace {

constexpr int kNameDigits = 5;  // 13^5 first names per group
constexpr int32_t kStableCallsBase = 7000;
constexpr int32_t kChurnCallsBase = 1000000;

uint32_t mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

// n written in base 13 with the letters from `first_letter` on.
std::string number_name(uint32_t n, char first_letter) {
  std::string name(kNameDigits, first_letter);
  // Fills digits from the right and leaves leading zeros as first_letter: 15 with 'A' is 1 and 2
  // in base 13, giving AAABC. From 13^5 on, higher digits are dropped and names repeat.
  for (int i = kNameDigits - 1; i >= 0 && n > 0; --i, n /= 13) {
    name[static_cast<size_t>(i)] = static_cast<char>(first_letter + n % 13);
  }
  return name;
}

// 4 to 10 letters, the same for the same seed.
std::string last_name(uint32_t seed) {
  uint32_t h = mix(seed);
  const size_t length = 4 + h % 7;
  std::string name;
  for (size_t i = 0; i < length; ++i) {
    h = mix(h + static_cast<uint32_t>(i));
    name.push_back(static_cast<char>('A' + h % 26));
  }
  return name;
}

}  // namespace

tools::User stable_user(int k) {
  const uint32_t n = static_cast<uint32_t>(k);
  tools::User u;
  u.first = number_name(n, 'A');
  u.last = last_name(n * 2 + 1);
  u.handle = u.first;
  u.level = static_cast<int16_t>(10 + k % 5);
  // Runs from 7000 to 7187 for the 12 stable users, well below the smallest churn value of
  // 1000000.
  u.calls = kStableCallsBase + 17 * k;
  u.from = "Stable Town " + std::to_string(k);
  return u;
}

tools::User churn_user(uint32_t n, uint32_t version) {
  tools::User u;
  u.first = number_name(n, 'N');
  // Four in five share a stable user's last name: their keys sit right
  // beside that user's, so the leaves of stable users split often.
  const uint32_t h = mix(n ^ 0x5EEDu);
  u.last = h % 5 == 0 ? last_name(n * 2) : stable_user(static_cast<int>(h / 5 % kStableUsers)).last;
  u.handle = u.first;
  u.level = 5;
  // User 123 at version 4 gets 1001234. The remainders keep the value below 2000000, however long
  // the writer runs.
  u.calls = kChurnCallsBase + static_cast<int32_t>(n % 100000) * 10 +
            static_cast<int32_t>(version % 10);
  u.from = "Churn " + std::to_string(n) + "/" + std::to_string(version);
  return u;
}

std::vector<Member> initial_members() {
  std::vector<Member> members;
  uint32_t churn = 0;
  auto add_churn = [&] {
    members.push_back(Member{churn_user(churn, 0), -1, churn});
    ++churn;
  };
  for (int k = 0; k < kStableUsers; ++k) {
    members.push_back(Member{stable_user(k), k, 0});
    // Ten churn users follow each stable one, so stable user 1 is the twelfth record. The loop
    // below would add what an uneven division leaves over.
    for (uint32_t c = 0; c < kInitialChurnUsers / kStableUsers; ++c) add_churn();
  }
  while (churn < kInitialChurnUsers) add_churn();
  return members;
}

std::vector<tools::User> users_of(const std::vector<Member>& members) {
  std::vector<tools::User> users;
  for (const Member& m : members) users.push_back(m.user);
  return users;
}

std::string caller_name(const tools::User& user) {
  return user.first + " " + user.last;
}

int stable_user_with_from(const std::string& from) {
  for (int k = 0; k < kStableUsers; ++k) {
    if (stable_user(k).from == from) return k;
  }
  return -1;
}

}  // namespace live
