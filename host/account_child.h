// Work done as another account, for a set-up tool run as root: a child
// process given the account's user, group and supplementary groups (as
// setpriv --reuid --regid --init-groups does), HOME, USER and LOGNAME from
// its password entry, and no shell in between. What the child reads, it
// reads with the account's rights only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/launch.h"

namespace host {

struct AccountIdentity {
  unsigned uid = 0;
  unsigned gid = 0;
  std::string name;
  std::string home;
  std::string group;  // the name of its group, or its number
};

// The account's password entry. "" with *out set, or what is wrong.
std::string find_account(const std::string& name, AccountIdentity* out);

// Runs body in a child with the account's identity; what body returns
// comes back in *output, and the child's exit status in *status (128 + a
// signal). 0, or the errno value when the child could not be started.
int run_as_account(const AccountIdentity& account, const std::function<std::string()>& body,
                   std::string* output, int* status);

// Runs the program at path with argv as the account (its standard input
// /dev/null, standard output and error kept, as run_child keeps them).
// 0, or the errno value when it could not be started.
int run_program_as_account(const AccountIdentity& account, const std::string& path,
                           const std::vector<std::string>& argv, size_t max_output,
                           ChildRun* run);

}  // namespace host
