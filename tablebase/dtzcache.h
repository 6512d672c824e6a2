// The most-recently-used cache of distance-to-zeroing tables: slot 0 holds
// the table used last. A slot whose keys are set and whose entry is null
// records a table whose load failed.
#pragma once

#include "board/types.h"
#include "tablebase/tablefile.h"

constexpr int EGTB_DTZ_CACHE_SLOTS = 64;

struct EgtbDtzCacheSlot {
  u64 key1;  // the table's material key in its own colour order
  u64 key2;  // the key with the colours exchanged
  EgtbDtzEntry* entry;
};

extern EgtbDtzCacheSlot egtbDtzCache[EGTB_DTZ_CACHE_SLOTS];

// Empties every slot, releasing the tables it holds; egtbInit calls it.
void egtbDtzCacheReset();
