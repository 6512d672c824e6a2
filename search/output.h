// Search output in the form of the current protocol.
#pragma once

#include "board/types.h"
#include "search/thread.h"

void printInfo(ThreadData* t, MoveEntry result, const PvLine* line);
void printPv(ThreadData* t, const PvLine* line);
void printBestMove(MoveEntry result, Move ponderMove);
// Writes one whole line (or block) to standard output under the output lock.
void printLocked(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Statistics counters: the search does not count into them (they stay 0);
// the move-order test reads two of them.
extern u64 failHighs, firstFailHighs, failHighsQ, firstFailHighsQ;
extern u64 hashProbes, hashHits, hashScoreCuts, hashQProbes, hashQHits, hashQScoreCuts;
extern u64 hashEProbes, hashEHits, hashPProbes, hashPHits;
void printStats();
void resetStats();
