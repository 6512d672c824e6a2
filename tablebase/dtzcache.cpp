#include "tablebase/dtzcache.h"

EgtbDtzCacheSlot egtbDtzCache[EGTB_DTZ_CACHE_SLOTS];

void egtbDtzCacheReset() {
  for (EgtbDtzCacheSlot& slot : egtbDtzCache) {
    egtbReleaseDtz(slot.entry);
    slot = EgtbDtzCacheSlot{0, 0, nullptr};
  }
}
