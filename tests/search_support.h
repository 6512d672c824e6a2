// Shared set-up of the search tests: engine tables, small search tables and
// a helper that runs one search and collects its output.
#pragma once

#include <string>
#include <vector>

#include "board/types.h"
#include "frontend/state.h"

// Builds the start-up tables once, allocates small tables for mainThread and
// every worker record, and sets a quiet, deterministic configuration:
// `threads` workers, UCI output, tablebases off. Clears every table.
// The time settings that start-up leaves without a configuration file.
TimeControl startupTimeControl();

void prepareSearchEngine(int threads);
// Clears every table and move-ordering record and the search age.
void clearSearchState();
// Sets mainThread's game to the FEN (fails the test when refused).
void setPosition(const char* fen);

struct SearchRun {
  MoveEntry result{};
  std::string output;
  std::vector<std::string> infoLines;
  u64 nodes = 0;
  int elapsedMs = 0;
};
// One search of mainThread's position: to `depth` (1..64), with a timer of
// `maxTimeCs` centiseconds when it is above 0. Opens a session as the front
// end does; a raised `stopFirst` is raised just after the session opened.
SearchRun runSearch(int depth, int maxTimeCs = 0, bool stopFirst = false);

// The legal moves of a position, as coordinate texts.
std::vector<std::string> legalMoveTexts(const Position* p);
// Text of a move of the position p (in p's frame).
std::string moveText(const Position* p, Move m);
