// tobrax-inspect check: not yet written.
#include <cstdio>

#include "tools/inspect/commands.h"

namespace inspect {

int check_command(const Arguments&) {
  std::fprintf(stderr, "tobrax-inspect check: not yet\n");
  return kExitUsage;
}

}  // namespace inspect
