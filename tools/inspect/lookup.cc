// tobrax-inspect lookup: not yet written.
#include <cstdio>

#include "tools/inspect/commands.h"

namespace inspect {

int lookup_command(const Arguments&) {
  std::fprintf(stderr, "tobrax-inspect lookup: not yet\n");
  return kExitUsage;
}

}  // namespace inspect
