// tobrax-inspect users: not yet written.
#include <cstdio>

#include "tools/inspect/commands.h"

namespace inspect {

int users_command(const Arguments&) {
  std::fprintf(stderr, "tobrax-inspect users: not yet\n");
  return kExitUsage;
}

}  // namespace inspect
