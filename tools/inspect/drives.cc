// tobrax-inspect drives: not yet written.
#include <cstdio>

#include "tools/inspect/commands.h"

namespace inspect {

int drives_command(const Arguments&) {
  std::fprintf(stderr, "tobrax-inspect drives: not yet\n");
  return kExitUsage;
}

}  // namespace inspect
