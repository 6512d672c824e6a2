// The most-recently-used cache of distance-to-zeroing tables: slot 0 holds
// the table used last. A slot whose keys are set and whose entry is null
// records a table whose load failed: its probes fail at once, without a
// message and without a second attempt, until the slot is evicted. Only the
// protocol thread uses it, so it has no lock.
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

// The DTZ table of the position's material (key = egtbMaterialKey(pos, 0)),
// moved to slot 0. A table not in the cache is loaded into slot 0 after the
// least recently used slot is evicted (its file unmapped, its record
// released). Null when no table is registered for the material (the cache
// is then unchanged) or when the table's load failed.
EgtbDtzEntry* egtbDtzCacheLookup(const Position* pos, u64 key);

// Loads the table `name` into slot 0, which the caller has emptied; slot 0
// keeps the keys with a null entry when the file is missing or damaged (its
// message printed once).
void egtbLoadDtz(const char* name, u64 key1, u64 key2);

// Number of slots in use, 1..EGTB_DTZ_CACHE_SLOTS: 64 in the engine; tests
// lower it to reach eviction with fewer tables. Changing it empties the cache.
void egtbSetDtzCacheCapacity(int slots);
int egtbDtzCacheCapacity();
