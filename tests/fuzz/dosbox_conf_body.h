// The body of the DOSBox configuration harness: the input is a configuration
// file; the drive map is read from it, and every drive's mapping and
// description must be sound, whatever the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// "" when every check held, else what went wrong.
std::string map_drives_from(const uint8_t* data, size_t size);

}  // namespace fuzz
