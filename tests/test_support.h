// Helpers shared by the tests.
#pragma once

#include <string>

#include "board/fen.h"
#include "board/types.h"

// Builds every start-up table the engine needs (attack tables, evaluation
// parameters) without printing anything.
void initEngineForTests();

// Starts the game record of mainThread again at slot 0 with the FEN and the
// moves; the current record, or null when setBoardFromFen refused.
Position* resetGame(const char* fen = START_FEN, const char* moves = nullptr);

// Directory of the real data files: $TARVELION_DATA or ../shared/data.
std::string testDataDir();
