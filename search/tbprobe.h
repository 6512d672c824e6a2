// The tablebase probes of the search. Tablebases are not available yet: each
// probe answers "failed", and the callers keep them behind syzygyEnabled.
// This is the single place where the real probes are to be joined.
#pragma once

#include "board/types.h"

// Win/draw/loss value -2..2 of the position; *success = 0 on failure.
inline int searchProbeWdl(const Position* /*pos*/, int* success) {
  *success = 0;
  return 0;
}

// Filters and scores the root list (shortening it through *end) and writes
// the root's score to *tbScore; 1 on success, 0 on failure.
inline int searchRootProbe(const Position* /*pos*/, MoveEntry* /*first*/, i16* /*tbScore*/, MoveEntry** /*end*/) {
  return 0;
}
