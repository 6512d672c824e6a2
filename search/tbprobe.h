// The tablebase probes of the search; the callers keep them behind
// syzygyEnabled.
#pragma once

#include "board/types.h"
#include "tablebase/wdl.h"

// Win/draw/loss value -2..2 of the position; *success = 0 on failure.
inline int searchProbeWdl(Position* pos, int* success) { return egtbProbeWdl(pos, success); }

// Filters and scores the root list (shortening it through *end) and writes
// the root's score to *tbScore; 1 on success, 0 on failure. The root probe
// is not joined yet: it always fails and the search decides.
inline int searchRootProbe(const Position* /*pos*/, MoveEntry* /*first*/, i16* /*tbScore*/, MoveEntry** /*end*/) {
  return 0;
}
