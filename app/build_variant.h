// Which program this copy of the generator is: TOBRAXM (multi-node, shared
// access engine) or TOBRAXS (single node). The engine library that the app
// library links carries TOBRAX_SHARED_ACCESS as 1 or 0.
#pragma once

#ifndef TOBRAX_SHARED_ACCESS
#error "TOBRAX_SHARED_ACCESS must be defined to 0 or 1"
#endif

namespace tobrax {

inline constexpr bool kMultiNodeBuild = TOBRAX_SHARED_ACCESS != 0;

}  // namespace tobrax
