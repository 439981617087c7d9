// tobrax-inspect header: not yet written.
#include <cstdio>

#include "tools/inspect/commands.h"

namespace inspect {

int header_command(const Arguments&) {
  std::fprintf(stderr, "tobrax-inspect header: not yet\n");
  return kExitUsage;
}

}  // namespace inspect
