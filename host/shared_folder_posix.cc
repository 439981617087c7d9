// The account a run acts as, on POSIX.
#include <unistd.h>

#include "host/shared_folder.h"

namespace host::detail {

uint32_t run_user() { return static_cast<uint32_t>(geteuid()); }

}  // namespace host::detail
