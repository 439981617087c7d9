// tobrax-inspect tree: not yet written.
#include <cstdio>

#include "tools/inspect/commands.h"

namespace inspect {

int tree_command(const Arguments&) {
  std::fprintf(stderr, "tobrax-inspect tree: not yet\n");
  return kExitUsage;
}

}  // namespace inspect
