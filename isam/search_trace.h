// An observer of the exact search, for the tools that explain a lookup step
// by step. The programs never set it: the engine's search_trace stays null
// and the search costs one pointer test per node visited. A tool that sets it sees every
// node of the walk as the engine decided it, and must not call back into the
// engine from the observer.
#pragma once

#include <cstdint>

// One node of the walk, after the engine's search in it.
struct SearchStep {
  int32_t node_position;
  bool leaf;
  int entry_count;
  int result;                // entry chosen (from 1), kMoveRight or kNotHere
  int32_t next;              // the child or right sibling the walk goes to
                             // next, or the record position a leaf entry
                             // names; 0 when the walk ends here
  const uint8_t* entry_key;  // the chosen entry's key (key length bytes),
                             // null for a move right or not here; valid
                             // during the call only
};

struct SearchTrace {
  void (*step)(void* context, const SearchStep& step);
  void* context;
};
