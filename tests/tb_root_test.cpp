// The root probe on the real tables: the moves it keeps preserve the root's
// result, its sorting, the mate rule, the 50-move budget with the clock and
// repetitions, and what it leaves when it fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/legality.h"
#include "board/movegen.h"
#include "board/position.h"
#include "tablebase/dtz.h"
#include "tablebase/rootprobe.h"
#include "tablebase/wdl.h"
#include "tests/tb_support.h"

namespace {

class TbRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveRealTables()) GTEST_SKIP() << "Syzygy tables not found in " << syzygyDir() << " (set TARVELION_DATA)";
    initTables(syzygyDir());
  }
};

struct RootResult {
  int ok = -1;
  i16 tbScore = 12345;  // untouched unless the probe writes it
  std::vector<MoveEntry> before;  // the generated list
  std::vector<MoveEntry> kept;    // the list after the probe
};

RootResult probeRoot(Position* pos) {
  RootResult r;
  MoveEntry list[MAX_MOVES];
  MoveEntry* end = genLegalMoves(pos, list);
  r.before.assign(list, end);
  r.ok = egtbRootProbe(pos, list, &r.tbScore, &end);
  r.kept.assign(list, end);
  return r;
}

std::vector<int> scores(const std::vector<MoveEntry>& list) {
  std::vector<int> s;
  for (const MoveEntry& e : list) s.push_back(e.score);
  return s;
}

std::vector<Move> moves(const std::vector<MoveEntry>& list) {
  std::vector<Move> m;
  for (const MoveEntry& e : list) m.push_back(e.move);
  return m;
}

bool sortedDescending(const std::vector<MoveEntry>& list) {
  for (size_t i = 1; i < list.size(); i++)
    if (list[i - 1].score < list[i].score) return false;
  return true;
}

}  // namespace

// Random positions of every table: a won root keeps only moves into lost
// children, a drawn root only moves into drawn ones, a lost root at clock 0
// keeps its list or its longest resistance; kept moves are sorted.
TEST_F(TbRoot, KeptMovesPreserveTheResult) {
  std::mt19937_64 rng(31);
  ProbeBoard board;
  int won = 0, drawn = 0, lost = 0;
  for (const std::string& name : registeredNames()) {
    for (int i = 0; i < 12; i++) {
      Position* pos = board.load(placementFen(randomPlacement(name, rng() & 1, rng)));
      if (!pos) continue;
      int success;
      const int dtz = egtbProbeDtz(pos, &success);
      const RootResult r = probeRoot(pos);
      if (!r.ok) continue;
      ASSERT_NE(success, 0);
      if (r.before.empty()) continue;
      ASSERT_FALSE(r.kept.empty());
      for (const MoveEntry& e : r.kept) {
        int s;
        const int childWdl = egtbProbeWdl(makeMove(pos, e.move), &s);
        ASSERT_NE(s, 0);
        if (dtz > 0) {
          EXPECT_LT(childWdl, 0);
          EXPECT_GT(e.score, 0);
        } else if (dtz == 0) {
          EXPECT_EQ(childWdl, 0);
          EXPECT_EQ(e.score, 0);
        } else {
          EXPECT_GT(childWdl, 0);
        }
      }
      if (dtz > 0) {
        won++;
        EXPECT_EQ(r.tbScore, std::abs(dtz) > 100 ? 2 : 15000);
      }
      if (dtz == 0) {
        drawn++;
        EXPECT_EQ(r.tbScore, 0);
      }
      if (dtz < 0) {
        lost++;
        EXPECT_EQ(r.tbScore, std::abs(dtz) > 100 ? -2 : -15000);
        const std::vector<int> s = scores(r.kept);
        const int best = std::min(0, *std::min_element(s.begin(), s.end()));
        if (-2 * best <= 99) {
          EXPECT_EQ(moves(r.kept), moves(r.before)) << "every move stays, in its order";
        } else {
          for (const MoveEntry& e : r.kept) EXPECT_EQ(e.score, best);
        }
      } else {
        EXPECT_TRUE(sortedDescending(r.kept));
      }
    }
  }
  EXPECT_GT(won, 50);
  EXPECT_GT(drawn, 50);
  EXPECT_GT(lost, 50);
}

// A mate from a won root scores 1: the quickest win, searched first (the
// root search takes the list from its end).
TEST_F(TbRoot, MateScoresOne) {
  ProbeBoard board;
  Position* pos = board.load("k7/7Q/1K6/8/8/8/8/8 w - - 0 1");
  const RootResult r = probeRoot(pos);
  ASSERT_EQ(r.ok, 1);
  EXPECT_EQ(r.tbScore, 15000);
  ASSERT_FALSE(r.kept.empty());
  EXPECT_EQ(r.kept.back().score, 1);
  Position* child = makeMove(pos, r.kept.back().move);
  MoveEntry list[MAX_MOVES];
  EXPECT_TRUE(kingAttackers(child) && genLegalMoves(child, list) == list) << "the last kept move mates";
}

// The 50-move budget of a won root: without a repetition since the last
// zeroing move, every move that still wins within the budget stays; after
// one, only the quickest. The root's score turns to 2 when the win no longer
// fits.
TEST_F(TbRoot, WonRootClockAndRepetition) {
  const char* fen = "8/6R1/8/8/3k4/8/8/7K w - - %d 1";  // KRvK, DTZ 31
  struct Case {
    int clock;
    int repetitionBack;  // plies back to a record seen before, 0 = none
    int keptUpTo;        // largest kept score
    int tbScore;
  } cases[] = {
      {0, 0, 99, 15000},  {20, 0, 79, 15000}, {20, 2, 31, 15000}, {20, 20, 31, 15000},
      {20, 3, 79, 15000},  // an odd distance is the other side's record
      {20, 22, 79, 15000},  // before the last zeroing move
      {68, 0, 31, 15000}, {69, 0, 31, 15000}, {70, 0, 31, 2},  // 31 + 70 = 101
  };
  for (const Case& c : cases) {
    char text[80];
    snprintf(text, sizeof text, fen, c.clock);
    ProbeBoard board;
    Position* first = board.load(text);
    ASSERT_NE(first, nullptr);
    // The root at slot 24, the records below it copies of the root.
    Position* root = &board.thread().positionStack[24];
    for (Position* p = board.thread().positionStack; p <= root; p++) *p = *first;
    for (Position* p = board.thread().positionStack; p <= root; p++) p->repetition = 0;
    if (c.repetitionBack) (root - c.repetitionBack)->repetition = 1;
    int success;
    ASSERT_EQ(egtbProbeDtz(root, &success), 31);
    const RootResult r = probeRoot(root);
    ASSERT_EQ(r.ok, 1) << c.clock;
    EXPECT_EQ(r.tbScore, c.tbScore) << c.clock;
    ASSERT_FALSE(r.kept.empty());
    EXPECT_TRUE(sortedDescending(r.kept));
    EXPECT_LE(r.kept.front().score, c.keptUpTo) << c.clock << " " << c.repetitionBack;
    EXPECT_EQ(r.kept.back().score, 31);
    // Every move that wins within the bound stays.
    int expected = 0;
    for (const MoveEntry& e : r.before) {
      int s;
      Position* child = makeMove(root, e.move);
      const int d = -egtbProbeDtz(child, &s);
      const int score = d > 0 ? d + 1 : d < 0 ? d - 1 : 0;
      if (score > 0 && score <= c.keptUpTo) expected++;
    }
    EXPECT_EQ((int)r.kept.size(), expected) << c.clock << " " << c.repetitionBack;
  }
}

// A lost root: while the longest resistance fits the budget every move stays
// in its order; beyond it only the longest resistance.
TEST_F(TbRoot, LostRootClock) {
  const char* fen = "8/4K3/8/3r4/Q7/8/6k1/8 b - - %d 1";  // KQvKR, DTZ -40
  struct Case {
    int clock;
    bool all;
    int tbScore;
  } cases[] = {{0, true, -15000}, {19, true, -15000}, {20, false, -15000}, {30, false, -15000}, {60, false, -15000},
               {61, false, -2}};
  for (const Case& c : cases) {
    char text[80];
    snprintf(text, sizeof text, fen, c.clock);
    ProbeBoard board;
    Position* pos = board.load(text);
    ASSERT_NE(pos, nullptr);
    const RootResult r = probeRoot(pos);
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.tbScore, c.tbScore) << c.clock;
    const std::vector<int> s = scores(r.kept);
    EXPECT_EQ(*std::min_element(s.begin(), s.end()), -40);
    if (c.all) {
      EXPECT_EQ(moves(r.kept), moves(r.before)) << c.clock;
    } else {
      EXPECT_LT(r.kept.size(), r.before.size());
      for (const MoveEntry& e : r.kept) EXPECT_EQ(e.score, -40) << c.clock;
    }
  }
}

TEST_F(TbRoot, DrawnRootAndSingleMove) {
  ProbeBoard board;
  // Only Kxd1 draws.
  Position* pos = board.load("8/8/8/5K2/8/8/8/2kR4 b - - 0 1");
  RootResult r = probeRoot(pos);
  ASSERT_EQ(r.ok, 1);
  EXPECT_EQ(r.tbScore, 0);
  ASSERT_EQ(r.kept.size(), 1u);
  EXPECT_EQ(r.before.size(), 3u);
  EXPECT_EQ(r.kept[0].score, 0);
  EXPECT_EQ(moveKind(r.kept[0].move), (u32)KIND_CAPTURE + KING);

  // One legal move: scored and kept.
  pos = board.load("7k/8/6R1/8/8/5K2/8/8 b - - 0 1");
  r = probeRoot(pos);
  ASSERT_EQ(r.ok, 1);
  EXPECT_EQ(r.tbScore, -15000);
  ASSERT_EQ(r.kept.size(), 1u);
  EXPECT_EQ(r.kept[0].score, -12);
}

// A root set up with a large clock at the bottom of its stack: the
// repetition scan stays inside the stack (the sanitizer run checks it).
TEST_F(TbRoot, RepetitionScanStaysInTheStack) {
  ProbeBoard board;
  Position* pos = board.load("8/6R1/8/8/3k4/8/8/7K w - - 90 1");
  ASSERT_EQ(pos, board.thread().positionStack);
  const RootResult r = probeRoot(pos);
  ASSERT_EQ(r.ok, 1);
  EXPECT_EQ(r.tbScore, 2);
  for (const MoveEntry& e : r.kept) EXPECT_EQ(e.score, 31);
}

// A probe that fails leaves the list as generated and the score unwritten.
TEST_F(TbRoot, FailureLeavesTheList) {
  const char* fens[] = {
      "8/6P1/8/8/1P6/2p5/8/3k1K2 w - - 0 1",  // g8=Q leads to KQPvKP, which has no table
      "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1",       // castling rights
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1",
  };
  ProbeBoard board;
  for (const char* fen : fens) {
    Position* pos = board.load(fen);
    ASSERT_NE(pos, nullptr) << fen;
    const RootResult r = probeRoot(pos);
    EXPECT_EQ(r.ok, 0) << fen;
    EXPECT_EQ(r.tbScore, 12345) << fen;
    EXPECT_EQ(moves(r.kept), moves(r.before)) << fen;
  }
}
