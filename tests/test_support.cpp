/*
 * Sets up the tests' shared engine state, restarts mainThread's game at slot 0 from a FEN and
 * moves, and finds the data folder.
 */
#include "tests/test_support.h"

#include <cstdlib>

#include "board/attack_init.h"
#include "board/fen.h"
#include "search/thread.h"
#include "tests/board_tables.h"

void initEngineForTests() {
  // initAttackTables, and buildPextTables in the bmi2 program.
  ensureAttackTables();
  // The main thread's record starts at its stack base before any test loads a position.
  mainThread.currentPosition = mainThread.positionStack;
}

Position* resetGame(const char* fen, const char* moves) {
  mainThread.currentPosition = mainThread.positionStack;
  if (!setBoardFromFen(&mainThread, fen, moves)) return nullptr;
  return mainThread.currentPosition;
}

std::string testDataDir() {
  const char* env = std::getenv("TARVELION_DATA");
  // An empty variable counts as unset and falls back to the built-in default.
  if (env && *env) return env;
  return TARVELION_DEFAULT_DATA;
}
