// Helpers of the tablebase tests: the real table folder, a registry built on
// a folder with its output captured, positions loaded into a private stack,
// and random legal placements of a table's material.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "board/types.h"
#include "search/thread.h"
#include "tablebase/wdl.h"
#include "tests/placement.h"

// The folder of the real tables: $TARVELION_DATA/syzygy.
std::string syzygyDir();
// True when the real folder holds the tables the tests use.
bool haveRealTables();
#define REQUIRE_REAL_TABLES()                                                                     \
  do {                                                                                            \
    if (!haveRealTables()) GTEST_SKIP() << "Syzygy tables not found in " << syzygyDir() << " (set TARVELION_DATA)"; \
  } while (0)

// A small configuration (see smallIni) with tablebases on in `folder`.
std::string syzygyIni(const std::string& folder, int threads = 1);

// egtbInit on one folder for both kinds of file (RTBWDIR and RTBZDIR unset
// for the call); returns what it printed.
std::string initTables(const std::string& dir);

// Names of the tables registered by the last initTables, in scan order.
std::vector<std::string> registeredNames();

// The colour-swapped vertical mirror: same game, other colours.
Placement colourMirror(const Placement& p);
// One of the eight symmetries of the board (0 = identity).
Placement boardSymmetry(const Placement& p, int symmetry);

// A private thread record for probes.
class ProbeBoard {
 public:
  ProbeBoard();
  ~ProbeBoard();
  ProbeBoard(const ProbeBoard&) = delete;
  ProbeBoard& operator=(const ProbeBoard&) = delete;
  // The loaded position, or null when the loader refused the FEN.
  Position* load(const std::string& fen);
  ThreadData& thread() { return *t_; }

 private:
  ThreadData* t_;
};

// A probe (the WDL probe unless named) of a FEN on a fresh board; *success
// gets the flag. The FEN must load.
using TablebaseProbe = int (*)(Position* pos, int* success);
int probeFen(const std::string& fen, int* success, TablebaseProbe probe = egtbProbeWdl);
