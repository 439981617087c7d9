// DOSBox 0.74's rule for the DOS names of a host folder, written the plain
// way: a linear look over the DOS names given so far, a sorted vector of the
// aliases made so far, and a walk over every alias that shares a name's
// beginning. Quadratic in the folder's size, but as close to DOSBox's own
// steps as code gets; kept as the reference that host::dosbox_short_names
// must match on every folder.
#pragma once

#include <string>
#include <vector>

namespace reference {

// As host::dosbox_short_names.
void dosbox_short_names(const std::vector<std::string>& names,
                        std::vector<std::string>& dos_names,
                        std::vector<int>& numbers);

}  // namespace reference
