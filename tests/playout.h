// Positions met in seeded random games from the start position. The moves
// are the engine's own legal moves, so every position is one a game reaches;
// shared by the tests and the benchmarks.
#pragma once

#include <random>
#include <vector>

#include "board/fen.h"
#include "board/movegen.h"
#include "board/position.h"
#include "search/thread.h"

// Plays `games` games of at most `maxPlies` random moves on t's stack (from
// slot 0) and returns every position reached after a move.
inline std::vector<Position> randomPlayoutPositions(ThreadData* t, int games, int maxPlies, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<Position> out;
  for (int g = 0; g < games; g++) {
    t->currentPosition = &t->positionStack[0];
    setBoardFromFen(t, START_FEN, nullptr);
    Position* p = t->currentPosition;
    for (int ply = 0; ply < maxPlies; ply++) {
      MoveEntry list[MAX_MOVES];
      MoveEntry* end = genLegalMoves(p, list);
      if (end == list) break;
      p = makeMove(p, list[rng() % (end - list)].move);
      out.push_back(*p);
    }
  }
  return out;
}
