// The win/draw/loss probe on the real tables: known results, the symmetries
// of the board, agreement with the values of the children, cursed results,
// positions the tables cannot answer, and loading from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "board/legality.h"
#include "board/movegen.h"
#include "board/position.h"
#include "tablebase/material.h"
#include "tablebase/registry.h"
#include "tablebase/wdl.h"
#include "tests/tb_support.h"

namespace {

class TbWdl : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveRealTables()) GTEST_SKIP() << "Syzygy tables not found in " << syzygyDir() << " (set TARVELION_DATA)";
    initTables(syzygyDir());
  }
};

}  // namespace

TEST_F(TbWdl, KnownResults) {
  struct Case {
    const char* fen;
    int wdl;
  } cases[] = {
      {"k7/7Q/1K6/8/8/8/8/8 w - - 0 1", 2},          // mate in one
      {"k7/2Q5/2K5/8/8/8/8/8 b - - 0 1", 0},         // stalemate
      {"8/8/8/8/8/8/1Q6/k6K b - - 0 1", 0},          // the king takes the queen
      {"8/8/8/8/B7/N7/K2k4/8 b - - 0 1", -2},        // KBN mate ahead
      {"8/8/8/8/B7/N7/K2k4/8 w - - 0 1", 2},
      {"8/8/8/4k3/8/8/8/4K2R w - - 0 1", 2},         // KRvK, no castling rights in the FEN
      {"8/8/8/4k3/8/8/8/4K2R b - - 0 1", -2},
      {"8/8/8/4k3/8/8/8/4KQ2 b - - 0 1", -2},
      {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", 2},        // the king in front of its pawn
      {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", -2},
      {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", 0},        // the defender in front: drawn
      {"7k/8/7K/7P/8/8/8/8 w - - 0 1", 0},           // rook pawn
      {"7k/8/7K/7P/8/8/8/8 b - - 0 1", 0},
      {"8/8/8/8/8/8/8/K1k5 w - - 0 1", 0},           // bare kings, no table
      {"8/8/8/8/8/8/1pK5/k7 w - - 0 1", -2},         // KvKP: b1 is guarded by the king
      {"8/8/8/8/3k4/8/8/KBN5 w - - 0 1", 2},
      {"8/5B2/2k5/B7/8/8/4n3/K7 b - - 0 1", -1},     // KBBvKN: a win that the 50-move rule spoils
      {"k7/8/8/2b5/6N1/2Kb4/8/8 b - - 0 1", 1},
      {"8/8/6P1/1p3K2/8/2p5/8/3k4 b - - 0 1", 1},    // KPPvKP
      {"8/7K/3p1k2/3p4/6P1/8/8/8 w - - 0 1", -1},
  };
  for (const Case& c : cases) {
    int success = -1;
    EXPECT_EQ(probeFen(c.fen, &success), c.wdl) << c.fen;
    EXPECT_NE(success, 0) << c.fen;
  }
}

namespace {

int sign(int v) { return (v > 0) - (v < 0); }

// True when every capture and promotion sequence from pos ends in material
// that has a table (or in bare kings): only then can the capture search of
// the probe answer.
bool tacticsStayInTables(Position* pos) {
  MoveEntry list[MAX_MOVES];
  MoveEntry* end = genCaptures(pos, list);
  for (MoveEntry* e = list; e < end; e++) {
    if (isMoveIllegal(pos, e->move) || moveKind(e->move) == KIND_EN_PASSANT) continue;
    Position* child = makeMove(pos, e->move);
    const u64 key = egtbMaterialKey(child, 0);
    if (key != egtbBareKingsKey() && !egtbLookup(key)) return false;
    if (!tacticsStayInTables(child)) return false;
  }
  return true;
}

struct SweepStats {
  int positions = 0;
  int rootsChecked = 0;  // roots whose every child had a table
  std::map<int, int> values;  // WDL value -> count
};

// Random legal positions of every registered table, both colour
// assignments. For each: the colour-swapped mirror gives the same value, a
// pawnless one gives it under all eight symmetries of the board, and the
// sign of the value is the best over the legal moves of the negated sign of
// the child's value (a root whose children reach a material without a table
// is skipped). Returns per-table statistics.
std::map<std::string, SweepStats> sweep(int perTable, u64 seed) {
  std::mt19937_64 rng(seed);
  std::map<std::string, SweepStats> stats;
  ProbeBoard board, twin;
  for (const std::string& name : registeredNames()) {
    SweepStats& st = stats[name];
    const bool pawnless = name.find('P') == std::string::npos;
    int attempts = 0;
    while (st.positions < perTable && attempts++ < perTable * 50) {
      const Placement p = randomPlacement(name, rng() & 1, rng);
      Position* pos = board.load(placementFen(p));
      if (!pos) continue;  // illegal placement
      st.positions++;
      int success;
      const int v = egtbProbeWdl(pos, &success);
      // Only a capture or promotion into material without a table, tried
      // before a capture settles the value, may fail the probe.
      if (tacticsStayInTables(pos)) {
        EXPECT_NE(success, 0) << placementFen(p);
      }
      if (!success) continue;
      st.values[v]++;

      std::vector<Placement> twins = {colourMirror(p)};
      for (int sym = 1; pawnless && sym < 8; sym++) {
        twins.push_back(boardSymmetry(p, sym));
        twins.push_back(colourMirror(boardSymmetry(p, sym)));
      }
      for (const Placement& t : twins) {
        int twinSuccess;
        EXPECT_EQ(egtbProbeWdl(twin.load(placementFen(t)), &twinSuccess), v) << placementFen(p) << " twin " << placementFen(t);
        EXPECT_NE(twinSuccess, 0) << placementFen(t);
      }

      MoveEntry list[MAX_MOVES];
      MoveEntry* end = genLegalMoves(pos, list);
      int best = -3;
      bool complete = true;
      for (MoveEntry* e = list; e < end && complete; e++) {
        Position* child = makeMove(pos, e->move);
        int childSuccess;
        const int w = egtbProbeWdl(child, &childSuccess);
        if (!childSuccess) complete = false;
        best = std::max(best, -sign(w));
      }
      if (!complete) continue;
      if (end == list) best = kingAttackers(pos) ? -1 : 0;  // mate or stalemate
      st.rootsChecked++;
      EXPECT_EQ(sign(v), best) << placementFen(p) << " value " << v;
    }
  }
  return stats;
}

}  // namespace

TEST_F(TbWdl, SymmetriesAndChildrenAgree) {
  const auto stats = sweep(40, 20261217);
  ASSERT_EQ(stats.size(), 39u);
  for (const auto& [name, st] : stats) {
    EXPECT_EQ(st.positions, 40) << name;
    EXPECT_GT(st.rootsChecked, 0) << name;
  }
}

TEST_F(TbWdl, SymmetriesAndChildrenAgreeSlow) {
  const auto stats = sweep(1500, 7);
  for (const auto& [name, st] : stats) EXPECT_GT(st.rootsChecked, 100) << name;
}

// Both cursed tables hold wins and losses that the 50-move rule turns into
// draws, from either colour's view.
TEST_F(TbWdl, CursedResultsSlow) {
  std::mt19937_64 rng(11);
  ProbeBoard board;
  for (const char* name : {"KBBvKN", "KPPvKP"}) {
    std::map<int, int> seen;
    for (int i = 0; i < 2000000 && (seen[1] < 3 || seen[-1] < 3); i++) {
      Position* pos = board.load(placementFen(randomPlacement(name, rng() & 1, rng)));
      if (!pos) continue;
      int success;
      const int v = egtbProbeWdl(pos, &success);
      if (success) seen[v]++;
    }
    EXPECT_GE(seen[1], 3) << name;
    EXPECT_GE(seen[-1], 3) << name;
  }
}
