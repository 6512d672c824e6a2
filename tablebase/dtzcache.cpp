/*
 * Keeps DTZ tables in a move-to-front array, so slot order is recency of use. A hit at slot i
 * copies slots 0..i-1 down one and puts the found slot at 0. A miss looks the material up in the
 * WDL registry, releases the entry of slot capacity-1, shifts every used slot down, empties slot 0
 * and lets egtbLoadDtz fill it. A failed load leaves the keys with a null entry, so later lookups
 * hit that slot and return null at once.
 */
#include "tablebase/dtzcache.h"

#include <string>

#include "search/output.h"
#include "tablebase/mapping.h"
#include "tablebase/material.h"
#include "tablebase/registry.h"

EgtbDtzCacheSlot egtbDtzCache[EGTB_DTZ_CACHE_SLOTS];

namespace {

int capacity = EGTB_DTZ_CACHE_SLOTS;

bool holds(const EgtbDtzCacheSlot& slot, u64 key) {
  // A slot matches the key in either colour order; an empty slot, with both keys zero, matches
  // nothing.
  return (slot.key1 == key || slot.key2 == key) && (slot.key1 | slot.key2) != 0;
}

}  // namespace

void egtbDtzCacheReset() {
  for (EgtbDtzCacheSlot& slot : egtbDtzCache) {
    egtbReleaseDtz(slot.entry);
    slot = EgtbDtzCacheSlot{0, 0, nullptr};
  }
}

void egtbSetDtzCacheCapacity(int slots) {
  egtbDtzCacheReset();
  // Clamped to 1..64: 0 becomes 1 and 100 becomes 64. The reset comes first, so no slot outside
  // the new range keeps a table.
  capacity = slots < 1 ? 1 : slots > EGTB_DTZ_CACHE_SLOTS ? EGTB_DTZ_CACHE_SLOTS : slots;
}

int egtbDtzCacheCapacity() { return capacity; }

EgtbDtzEntry* egtbDtzCacheLookup(const Position* pos, u64 key) {
  if (holds(egtbDtzCache[0], key)) return egtbDtzCache[0].entry;
  for (int i = 1; i < capacity; i++) {
    if (!holds(egtbDtzCache[i], key)) continue;
    const EgtbDtzCacheSlot found = egtbDtzCache[i];
    // Slots before i each move down one, overwriting slot i, whose copy then goes to the front.
    for (int j = i; j > 0; j--) egtbDtzCache[j] = egtbDtzCache[j - 1];
    egtbDtzCache[0] = found;
    return found.entry;
  }

  const EgtbEntry* wdl = egtbLookup(key);
  // Material with no registered table returns here, before any slot is touched.
  if (!wdl) return nullptr;
  // 1 when the position's key is not the registered one; the name and the keys are then built with
  // that flag, so key1 is the table's own key.
  const u32 mirror = key != wdl->key;
  char name[EGTB_NAME_BYTES];
  egtbMaterialName(pos, name, mirror);

  EgtbDtzCacheSlot& last = egtbDtzCache[capacity - 1];
  // Released before the shift, which overwrites this slot and would lose the pointer.
  egtbReleaseDtz(last.entry);
  for (int j = capacity - 1; j > 0; j--) egtbDtzCache[j] = egtbDtzCache[j - 1];
  egtbDtzCache[0] = EgtbDtzCacheSlot{0, 0, nullptr};
  // Slot 0 was just emptied, as egtbLoadDtz requires.
  egtbLoadDtz(name, egtbMaterialKey(pos, mirror), egtbMaterialKey(pos, !mirror));
  return egtbDtzCache[0].entry;
}

void egtbLoadDtz(const char* name, u64 key1, u64 key2) {
  EgtbDtzCacheSlot& slot = egtbDtzCache[0];
  slot = EgtbDtzCacheSlot{key1, key2, nullptr};
  const EgtbEntry* wdl = egtbLookup(key1);
  if (!wdl) return;
  // A missing DTZ file is common (many installations hold the WDL files
  // only): the probes of this material fail and the engine plays on.
  const std::string path = egtbDtzDir + "/" + name + ".rtbz";
  u64 size;
  const u8* data = egtbMapFile(path.c_str(), &size);
  // A missing file leaves the keys with a null entry.
  if (!data) return;
  EgtbDtzEntry* record = egtbNewDtzRecord(wdl);
  if (!egtbParseDtz(record, data, size)) {
    // The slot then caches the failure, so the message appears once per load.
    printLocked("Corrupted table.\n");
    egtbUnmapFile(data, size);
    egtbReleaseDtz(record);
    return;
  }
  slot.entry = record;
}
