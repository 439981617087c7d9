// The users of the live BBS, known to both the other node (the writer) and
// the test that reads beside it.
//
// Stable users are in the user file from the start to the end, and the
// writer never rewrites their records; each has a From text and a number of
// calls no other user has, so an entry that shows another user's data is
// recognised. Churn users come and go: the writer adds, updates and removes
// them; most of them share a stable user's last name. First names keep the two groups apart (stable ones are spelled with
// A to M, churn ones with N to Z) and make every name unique.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/userset_builder.h"

namespace live {

inline constexpr int kStableUsers = 12;
inline constexpr uint32_t kInitialChurnUsers = 120;

tools::User stable_user(int k);
// Churn user n as it stands after `version` updates.
tools::User churn_user(uint32_t n, uint32_t version);

// A user of the file set as it starts, in record order: stable and churn
// users mixed.
struct Member {
  tools::User user;
  int stable = -1;     // the stable user's number, or -1
  uint32_t churn = 0;  // else the churn user's number
};
std::vector<Member> initial_members();
std::vector<tools::User> users_of(const std::vector<Member>& members);

// "FIRST LAST", as QORMENU.CNF names a caller.
std::string caller_name(const tools::User& user);

// The stable user whose From text this is, or -1.
int stable_user_with_from(const std::string& from);

}  // namespace live
