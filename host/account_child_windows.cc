// Work done as another account, on Windows: tobrax-setup runs as the sysop
// there and sets up the sysop's own watcher, so no other account is taken.
#include "host/account_child.h"

#include <cerrno>

namespace host {

std::string find_account(const std::string& name, AccountIdentity*) {
  return "--account " + name + ": Windows has no system units; run tobrax-setup --user as the "
         "sysop";
}

int run_as_account(const AccountIdentity&, const std::function<std::string()>&, std::string*,
                   int*) {
  return ENOSYS;
}

int run_program_as_account(const AccountIdentity&, const std::string&,
                           const std::vector<std::string>&, size_t, ChildRun*) {
  return ENOSYS;
}

}  // namespace host
