// Which program this copy of the generator is: TOBRAXM (multi-node, shared
// access engine) or TOBRAXS (single node). The engine library that the app
// library links carries TOBRAX_SHARED_ACCESS as 1 or 0.
#pragma once

#include "isam/engine_variant.h"

namespace tobrax::inline TOBRAX_ENGINE_VARIANT {

inline constexpr bool kMultiNodeBuild = TOBRAX_SHARED_ACCESS != 0;

}  // namespace tobrax
