// The distance-to-zeroing probe on the real tables: known distances, the
// symmetries of the board, agreement with the values of the children and
// with the win/draw/loss probe, en passant, and the limits of its move
// searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/legality.h"
#include "board/movegen.h"
#include "board/position.h"
#include "tablebase/dtz.h"
#include "tablebase/material.h"
#include "tablebase/registry.h"
#include "tablebase/wdl.h"
#include "tests/tb_support.h"

namespace {

class TbDtz : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveRealTables()) GTEST_SKIP() << "Syzygy tables not found in " << syzygyDir() << " (set TARVELION_DATA)";
    initTables(syzygyDir());
  }
};

int sign(int v) { return (v > 0) - (v < 0); }

int dtzOf(const std::string& fen, int* success) { return probeFen(fen, success, egtbProbeDtz); }

}  // namespace

TEST_F(TbDtz, KnownDistances) {
  struct Case {
    const char* fen;
    int dtz;
    int flag;  // the success flag: 2 a capture settled it, -1 found through the moves
  } cases[] = {
      {"8/8/8/8/B7/N7/K2k4/8 b - - 0 1", -59, 1},      // KBN: the longest way to mate from here
      {"8/8/8/8/B7/N7/K2k4/8 w - - 0 1", 58, -1},      // the table stores Black: from the moves
      {"k7/7Q/1K6/8/8/8/8/8 w - - 0 1", 1, 1},          // mate in one
      {"k7/2Q5/2K5/8/8/8/8/8 b - - 0 1", 0, 1},         // stalemate
      {"8/8/8/8/8/8/1Q6/k6K b - - 0 1", 0, 1},          // the king takes the queen
      {"8/8/8/4k3/8/8/8/4KQ2 w - - 0 1", 15, 1},
      {"8/8/8/4k3/8/8/8/4KQ2 b - - 0 1", -16, -1},      // the table stores White
      {"8/8/8/3k4/8/3r4/3Q4/3K4 w - - 0 1", 1, 2},      // Qxd3 wins: the table is not read
      {"8/6P1/8/8/8/8/k7/2K5 w - - 0 1", 1, 2},         // so does the promotion
      {"3k4/8/3K4/3P4/8/8/8/8 w - - 0 1", 3, 1},
      {"8/5B2/2k5/B7/8/8/4n3/K7 b - - 0 1", -118, -1},  // KBBvKN: losses and wins the 50-move rule spoils
      {"8/5B2/2k5/B7/8/8/4n3/K7 w - - 0 1", 111, 1},
      {"k7/8/8/2b5/6N1/2Kb4/8/8 b - - 0 1", 107, 1},
      {"8/8/6P1/1p3K2/8/2p5/8/3k4 b - - 0 1", 101, 1},  // KPPvKP: c2 keeps the spoilt win
      {"8/7K/3p1k2/3p4/6P1/8/8/8 w - - 0 1", -102, -1},
      {"8/8/3k4/8/2r5/8/2Q1R3/3K4 b - - 0 1", -6, -1},  // KQRvKR
  };
  for (const Case& c : cases) {
    int success = 7;
    EXPECT_EQ(dtzOf(c.fen, &success), c.dtz) << c.fen;
    EXPECT_EQ(success, c.flag) << c.fen;
  }
}

// A double push that an en-passant capture refutes does not keep the win:
// the child is judged with the capture. The capture search alone (which
// leaves en passant out) would call each of these pushes a win at once
// (DTZ 1).
TEST_F(TbDtz, DoublePushRefutedEnPassant) {
  struct Case {
    const char* fen;
    int dtz;
  } cases[] = {
      {"8/8/8/8/6p1/8/5P2/k3K3 w - - 0 1", 7},   // f4 gxf3 draws
      {"K7/3k3p/8/6P1/8/8/8/8 b - - 0 1", 5},    // h5 gxh6 draws
      {"8/2k4K/8/8/2p5/2P5/3P4/8 w - - 0 1", 15},
      {"8/3k4/8/8/1p1P4/8/P7/1K6 w - - 0 1", 9},
  };
  for (const Case& c : cases) {
    int success;
    EXPECT_EQ(dtzOf(c.fen, &success), c.dtz) << c.fen;
    EXPECT_NE(success, 0) << c.fen;
  }
}

// The en-passant square of the probed position: the capture's result
// replaces the table's distance as the rules for each kind of value say.
TEST_F(TbDtz, EnPassantSquare) {
  struct Case {
    const char* fen;
    int dtz;
  } cases[] = {
      {"8/3k4/8/2pP4/7K/8/8/8 w - c6 0 1", 0},  // -3 without the square: dxc6 draws
      {"8/3k4/8/2pP4/7K/8/8/8 w - - 0 1", -3},
      {"8/8/8/8/Pp6/8/4K1k1/8 b - a3 0 1", 1},  // a loss that bxa3 turns into a win
      {"8/8/8/8/Pp6/8/4K1k1/8 b - - 0 1", -1},
      {"7K/8/8/6Pp/8/8/8/7k w - h6 0 1", 1},    // a draw that gxh6 wins
      {"7K/8/8/6Pp/8/8/8/7k w - - 0 1", 0},
  };
  for (const Case& c : cases) {
    int success;
    EXPECT_EQ(dtzOf(c.fen, &success), c.dtz) << c.fen;
    EXPECT_NE(success, 0) << c.fen;
  }
}

namespace {

bool mates(Position* pos, Move m) {
  Position* child = makeMove(pos, m);
  MoveEntry list[MAX_MOVES];
  return kingAttackers(child) && genLegalMoves(child, list) == list;
}

// The DTZ of a position whose side to move wins at once by mate is 1; the
// search over the other side's moves calls it 2 (the mated child counts -1),
// which the root probe mends with its own rule.
int childDtz(Position* child, int* success) {
  const int d = egtbProbeDtz(child, success);
  if (d != 2 || !*success) return d;
  MoveEntry list[MAX_MOVES];
  MoveEntry* end = genLegalMoves(child, list);
  for (MoveEntry* e = list; e < end; e++)
    if (mates(child, e->move)) return 1;
  return d;
}

// The value the children give a position whose WDL is wdl: for a win 1 (or
// 101) when a zeroing move keeps the result, else one more than the quickest
// losing child; for a loss the longest resistance, a zeroing move counting
// -1 (or, for a loss the 50-move rule spoils, 0 into a real loss and -101).
// false when a child cannot be probed.
bool valueFromChildren(Position* pos, int wdl, int* value, bool* exact) {
  MoveEntry list[MAX_MOVES];
  MoveEntry* end = genLegalMoves(pos, list);
  bool zeroKeeps = false;
  int bestWin = 1 << 20, bestLoss = -1;
  for (MoveEntry* e = list; e < end; e++) {
    Position* child = makeMove(pos, e->move);
    int s;
    const bool zero = egtbMoveResetsClock(e->move);
    const int w = zero ? egtbProbeWdl(child, &s) : childDtz(child, &s);
    if (!s) return false;
    if (wdl > 0) {
      if (zero && -w == wdl) zeroKeeps = true;
      if (!zero && w < 0) bestWin = std::min(bestWin, 1 - w);
    } else {
      const int v = !zero ? -w - 1 : wdl == -2 ? -1 : w == 2 ? 0 : -101;
      bestLoss = std::min(bestLoss, v);
    }
  }
  *exact = wdl > 0 && zeroKeeps;
  *value = wdl > 0 ? (zeroKeeps ? (wdl == 2 ? 1 : 101) : bestWin) : bestLoss;
  return true;
}

// A placement with a pawn that can double-push beside an enemy pawn, the
// pushing side to move: the positions where en passant after the push
// matters.
Placement doublePushPlacement(const std::string& name, std::mt19937_64& rng) {
  for (;;) {
    Placement p = randomPlacement(name, false, rng);
    const size_t wp = p.board.find('P'), bp = p.board.find('p');
    if (wp == std::string::npos || bp == std::string::npos) return p;
    const int f = (int)(rng() % 8);
    const int g = f == 0 ? 1 : f == 7 ? 6 : f + ((rng() & 1) ? 1 : -1);
    const bool white = rng() & 1;
    const int wTo = white ? 8 + f : 32 + g, bTo = white ? 24 + g : 48 + f;
    p.board[wp] = '.';
    p.board[bp] = '.';
    if (p.board[wTo] != '.' || p.board[bTo] != '.') continue;
    p.board[wTo] = 'P';
    p.board[bTo] = 'p';
    p.side = white ? WHITE : BLACK;
    return p;
  }
}

struct SweepStats {
  int positions = 0;
  int decisive = 0;         // wins and losses
  int childrenChecked = 0;  // of those, checked against their children
};

// Random legal positions of every registered table (and, for tables with a
// pawn of each colour, positions with a double push beside an enemy pawn).
// For each: the DTZ has the sign of the WDL and a magnitude above 100
// exactly when the WDL is odd; the colour-swapped mirror (and a pawnless
// position's eight symmetries) give the same DTZ; and where every child can
// be probed, the DTZ is the value the children give, within one ply (files
// may store distances in moves).
std::map<std::string, SweepStats> sweep(int perTable, u64 seed) {
  std::mt19937_64 rng(seed);
  std::map<std::string, SweepStats> stats;
  ProbeBoard board, twin;
  for (const std::string& name : registeredNames()) {
    SweepStats& st = stats[name];
    const bool pawnless = name.find('P') == std::string::npos;
    const bool pawnEach = name.find('P') < name.find('v') && name.find('P', name.find('v')) != std::string::npos;
    int attempts = 0;
    while (st.positions < perTable && attempts++ < perTable * 50) {
      const Placement p = pawnEach && (attempts & 1) ? doublePushPlacement(name, rng) : randomPlacement(name, rng() & 1, rng);
      const std::string fen = placementFen(p);
      Position* pos = board.load(fen);
      if (!pos) continue;
      st.positions++;
      int ws, ds;
      const int wdl = egtbProbeWdl(pos, &ws);
      const int dtz = egtbProbeDtz(pos, &ds);
      if (!ds) continue;
      EXPECT_NE(ws, 0) << fen;
      EXPECT_EQ(sign(dtz), sign(wdl)) << fen << " dtz " << dtz << " wdl " << wdl;
      EXPECT_EQ(std::abs(dtz) > 100, (wdl & 1) != 0) << fen << " dtz " << dtz << " wdl " << wdl;

      std::vector<Placement> twins = {colourMirror(p)};
      for (int sym = 1; pawnless && sym < 8; sym++) {
        twins.push_back(boardSymmetry(p, sym));
        twins.push_back(colourMirror(boardSymmetry(p, sym)));
      }
      for (const Placement& t : twins) {
        int twinSuccess;
        const int twinDtz = egtbProbeDtz(twin.load(placementFen(t)), &twinSuccess);
        if (twinSuccess) {
          EXPECT_EQ(twinDtz, dtz) << fen << " twin " << placementFen(t);
        }
      }

      if (wdl == 0) continue;
      st.decisive++;
      int fromChildren;
      bool exact;
      if ( !valueFromChildren(pos, wdl, &fromChildren, &exact)) continue;
      st.childrenChecked++;
      EXPECT_LE(std::abs(dtz - fromChildren), exact ? 0 : 1) << fen << " dtz " << dtz << " children " << fromChildren;
    }
  }
  return stats;
}

}  // namespace

TEST_F(TbDtz, SymmetriesAndChildrenAgree) {
  const auto stats = sweep(12, 20261218);
  ASSERT_EQ(stats.size(), 39u);
  int checked = 0;
  for (const auto& [name, st] : stats) {
    EXPECT_EQ(st.positions, 12) << name;
    checked += st.childrenChecked;
  }
  EXPECT_GT(checked, 200);
}

TEST_F(TbDtz, SymmetriesAndChildrenAgreeSlow) {
  const auto stats = sweep(3000, 8);
  for (const auto& [name, st] : stats) {
    EXPECT_EQ(st.positions, 3000) << name;
    // KBvK, KNvKN and the like hold draws only.
    if (st.decisive > 0) {
      EXPECT_GT(st.childrenChecked, 100) << name;
    }
  }
}

// Positions the tables cannot answer fail with value 0; so does a probe that
// would need moves beyond the top of the position stack.
TEST_F(TbDtz, PositionsTheTablesCannotAnswer) {
  const char* fens[] = {
      "8/8/8/4k3/8/8/8/4K2R w K - 0 1",   // castling rights
      "8/8/8/8/8/8/8/Kk5Q w - - 0 1",     // adjacent kings
      "4k3/8/8/7Q/8/8/8/4K3 w - - 0 1",   // the side not to move in check
      "4k3/8/8/8/8/8/PPP5/4K3 w - - 0 1", // material without a table
  };
  ThreadData* t = new ThreadData{};
  for (const char* fen : fens) {
    t->currentPosition = t->positionStack;
    ASSERT_EQ(setBoardFromFenUnchecked(t, fen), 1) << fen;
    int success = -1;
    EXPECT_EQ(egtbProbeDtz(t->currentPosition, &success), 0) << fen;
    EXPECT_EQ(success, 0) << fen;
  }
  delete t;

  // Black to move in KQvK: the table stores White, so the probe makes moves.
  ProbeBoard board;
  Position* pos = board.load("8/8/8/4k3/8/8/8/4KQ2 b - - 0 1");
  ASSERT_NE(pos, nullptr);
  Position* top = &board.thread().positionStack[POSITION_STACK_SIZE - 1];
  *top = *pos;
  int success;
  EXPECT_EQ(egtbProbeDtz(top, &success), 0);
  EXPECT_EQ(success, 0);
  Position* below = &board.thread().positionStack[POSITION_STACK_SIZE - 4];
  *below = *pos;
  EXPECT_EQ(egtbProbeDtz(below, &success), -16);
  EXPECT_NE(success, 0);
  const Move before = pos->move;
  EXPECT_EQ(egtbProbeDtz(pos, &success), -16);
  EXPECT_EQ(pos->move, before) << "the probed record is left as it was";
}
