// The tablebase probes of the search; the callers keep them behind
// syzygyEnabled.
#pragma once

#include "board/types.h"
#include "tablebase/rootprobe.h"
#include "tablebase/wdl.h"

// Win/draw/loss value -2..2 of the position; *success = 0 on failure.
inline int searchProbeWdl(Position* pos, int* success) { return egtbProbeWdl(pos, success); }

// Filters and scores the root list (shortening it through *end) and writes
// the root's score to *tbScore; 1 on success, 0 on failure (the list keeps
// every move). Protocol thread only, before the workers start.
inline int searchRootProbe(Position* pos, MoveEntry* first, i16* tbScore, MoveEntry** end) {
  return egtbRootProbe(pos, first, tbScore, end);
}
