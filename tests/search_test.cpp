// The search on small fixtures: mates, stalemates, single replies, the
// fifty-move rule, determinism, quiescence depths and the search's tables.
#include <gtest/gtest.h>

#include <algorithm>

#include "board/fen.h"
#include "board/position.h"
#include "eval/eval.h"
#include "frontend/state.h"
#include "search/hash.h"
#include "search/search.h"
#include "tests/search_support.h"

namespace {

// Each test starts from prepareSearchEngine(1), so there is one worker and freshly cleared tables.
// bestText reads the result move in the frame of mainThread's current root position.
class SearchPositions : public ::testing::Test {
 protected:
  void SetUp() override { prepareSearchEngine(1); }
  static std::string bestText(const SearchRun& run) { return moveText(mainThread.currentPosition, run.result.move); }
};

// The position allows h5f7, a mate in one. Six info lines are expected because one line is printed
// per finished iteration, at depths 1 through 6.
TEST_F(SearchPositions, MateInOneIsMateInOneAtEveryDepth) {
  setPosition("r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4");
  const SearchRun run = runSearch(6);
  EXPECT_EQ(bestText(run), "h5f7");
  ASSERT_EQ(run.infoLines.size(), 6u);
  for (const std::string& l : run.infoLines) {
    // The two spaces in "mate  1" come from the fixed-width score field of the info line.
    EXPECT_NE(l.find("score mate  1 "), std::string::npos) << l;
    EXPECT_NE(l.find(" pv h5f7"), std::string::npos) << l;
  }
  // This score is one point above the 19998 that QuietChecksOnlyNearTheHorizon expects for a mate
  // found one ply further down, so each ply of distance costs one point.
  EXPECT_EQ(run.result.score, 19999);
}

TEST_F(SearchPositions, BackRankMate) {
  setPosition("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
  const SearchRun run = runSearch(5);
  EXPECT_EQ(bestText(run), "a1a8");
  EXPECT_EQ(run.result.score, 19999);
}

// With no legal move, the search returns before any iteration. The result is move 0, no info lines
// and no nodes. A mated side scores -MATE_SCORE at ply 0 and a stalemate scores 0.
TEST_F(SearchPositions, NoLegalMoveReturnsMoveZeroAtOnce) {
  const struct {
    const char* fen;
    i16 score;
  } cases[] = {
      {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", -MATE_SCORE},  // mated
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 0},                                            // stalemate
  };
  for (const auto& c : cases) {
    setPosition(c.fen);
    // Depth 64 shows that this exit does not depend on the requested depth.
    const SearchRun run = runSearch(64);
    EXPECT_EQ(run.result.move, 0u) << c.fen;
    EXPECT_EQ(run.result.score, c.score) << c.fen;
    EXPECT_TRUE(run.infoLines.empty()) << c.fen;
    EXPECT_EQ(run.nodes, 0u);
  }
}

// Black has only a8b8. The move is reported at depth 0 in a single info line, no node is searched
// and no ponder move is set.
TEST_F(SearchPositions, SingleReplyIsPlayedAtOnceWithoutPonderMove) {
  setPosition("k7/8/1K6/8/8/8/8/7R b - - 0 1");
  const SearchRun run = runSearch(64);
  EXPECT_EQ(bestText(run), "a8b8");
  EXPECT_EQ(engineState.expectedPonderMove, 0u);
  ASSERT_EQ(run.infoLines.size(), 1u);
  EXPECT_EQ(run.infoLines[0].rfind("info depth  0 ", 0), 0u) << run.infoLines[0];
  EXPECT_NE(run.infoLines[0].find(" pv a8b8 "), std::string::npos);
  EXPECT_EQ(run.nodes, 0u);
}

// The halfmove clock already stands at 100, so the extra queen never shows. Every depth prints a
// score of 0.
TEST_F(SearchPositions, FiftyMoveRuleScoresZeroAtEveryDepth) {
  setPosition("8/8/8/4k3/8/8/8/4KQ2 w - - 100 80");
  const SearchRun run = runSearch(6);
  ASSERT_EQ(run.infoLines.size(), 6u);
  for (const std::string& l : run.infoLines) EXPECT_NE(l.find("score cp      0 "), std::string::npos) << l;
  EXPECT_EQ(run.result.score, 0);
}

// Two runs from cleared tables must match in nodes, move, score and lines. strip cuts each line
// from " time " up to " pv ", dropping the fields that depend on timing. More than 1000 nodes
// rules out a trivial search.
TEST_F(SearchPositions, OneWorkerIsDeterministic) {
  const char* fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  auto strip = [](const SearchRun& r) {
    std::vector<std::string> lines;
    for (std::string l : r.infoLines) lines.push_back(l.substr(0, l.find(" time ")) + l.substr(l.find(" pv ")));
    return lines;
  };
  setPosition(fen);
  clearSearchState();
  const SearchRun a = runSearch(7);
  setPosition(fen);
  clearSearchState();
  const SearchRun b = runSearch(7);
  EXPECT_EQ(a.nodes, b.nodes);
  EXPECT_EQ(a.result.move, b.result.move);
  EXPECT_EQ(a.result.score, b.result.score);
  EXPECT_EQ(strip(a), strip(b));
  EXPECT_GT(a.nodes, 1000u);
}

// Depth 8 must finish all eight iterations. Only the legality of the best move is checked, not
// which move it is.
TEST_F(SearchPositions, DepthEightOnMiddleGames) {
  for (const char* fen : {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
                          "2rr2k1/1pqbbppp/p3p3/4p3/2P5/2N1P1P1/PP2QPBP/2RR2K1 w - - 0 1"}) {
    setPosition(fen);
    const SearchRun run = runSearch(8);
    ASSERT_EQ(run.infoLines.size(), 8u) << fen;
    const auto legal = legalMoveTexts(mainThread.currentPosition);
    EXPECT_NE(std::find(legal.begin(), legal.end(), bestText(run)), legal.end()) << fen;
  }
}

// The first run raises the stop just after its session opens. Both flags must be lowered after
// that stopped run and again after a normal one.
TEST_F(SearchPositions, FlagsAreLoweredAfterEverySearch) {
  setPosition("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  runSearch(3, 0, true);
  EXPECT_EQ(engineState.stopSearch.load(), 0);
  EXPECT_EQ(engineState.abortIteration.load(), 0);
  runSearch(3);
  EXPECT_EQ(engineState.stopSearch.load(), 0);
  EXPECT_EQ(engineState.abortIteration.load(), 0);
}

// At depths 0 and -1, quiescence still tries the quiet check a1a8 and finds mate. At -2 it does
// not, so it returns the static evaluation.
TEST_F(SearchPositions, QuietChecksOnlyNearTheHorizon) {
  setPosition("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
  for (i16 depth : {0, -1}) {
    clearSearchState();
    EXPECT_EQ(quiesce(&mainThread, depth, 1, -30000, 30000, 0), 19998) << depth;
  }
  clearSearchState();
  EXPECT_EQ(quiesce(&mainThread, -2, 1, -30000, 30000, 0), evaluate(&mainThread));
}

TEST_F(SearchPositions, QuiescenceMatedAndPlyLimit) {
  setPosition("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3");
  // The mated score depends on ply. Here ply 3 gives 3 - MATE_SCORE, so shorter mates rank above
  // longer ones.
  EXPECT_EQ(quiesce(&mainThread, 0, 3, -30000, 30000, 0), 3 - MATE_SCORE);
  // At ply 127, even in a mated position, the result is the plain evaluation and no mate score.
  EXPECT_EQ(quiesce(&mainThread, 0, 127, 100, 101, 0), evaluate(&mainThread));
}

// The rule needs a clock of at least 100. At exactly 100 while in check, no draw is scored; at 101
// it is.
TEST_F(SearchPositions, FiftyMoveCountAndCheck) {
  struct Case {
    const char* fen;
    bool draw;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/3QK3 w - - 100 80", true},    // 100, not in check
      {"4k3/8/8/8/8/8/3q4/R3K2R w - - 100 80", false},  // 100, in check
      {"4k3/8/8/8/8/8/3q4/R3K2R w - - 101 80", true},   // 101, in check
  };
  for (const Case& c : cases) {
    setPosition(c.fen);
    clearSearchState();
    PvLine pv{};
    const i16 v = search(&mainThread, 3, 1, -30000, 30000, 0, &pv);
    if (c.draw) {
      EXPECT_EQ(v, 0) << c.fen;
    } else {
      EXPECT_NE(v, 0) << c.fen;
    }
  }
}

// A node without moves returns 4 - MATE_SCORE at ply 4 with an empty line. The same value is
// stored and can be probed back with the same depth and ply.
TEST_F(SearchPositions, NodeWithoutMovesStoresMateOrStalemate) {
  setPosition("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3");
  PvLine pv{};
  EXPECT_EQ(search(&mainThread, 3, 4, -30000, 30000, 0, &pv), 4 - MATE_SCORE);
  EXPECT_EQ(pv.length, 0);
  u64 data = 0;
  EXPECT_EQ(probeHash(mainThread.currentPosition, &data, 3, 4, -30000, 30000), 4 - MATE_SCORE);
  setPosition("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
  EXPECT_EQ(search(&mainThread, 3, 4, -30000, 30000, 0, &pv), 0);
}

// A deep lower-bound entry at the root carries a move word that does not fit this position. The
// search must still return a legal move.
TEST_F(SearchPositions, BogusHashMovesAreNeverPlayed) {
  setPosition("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  // Root entry naming a move of another position, and a malformed word.
  for (Move bogus : {makeMoveWord(5, 3, 39), makeMoveWord(7, 12, 28), makeMoveWord(9, 12, 20), 0xFFFFFFFFu}) {
    clearSearchState();
    storeHash(mainThread.currentPosition, 60, 0, BOUND_LOWER, 0, bogus);
    const SearchRun run = runSearch(4);
    const auto legal = legalMoveTexts(mainThread.currentPosition);
    EXPECT_NE(std::find(legal.begin(), legal.end(), bestText(run)), legal.end());
    PvLine pv{};
    clearSearchState();
    // This is a second entry with an upper bound at ply 1. The test only needs the depth-2 search
    // to come back.
    storeHash(mainThread.currentPosition, 0, 1, BOUND_UPPER, 0, bogus);
    search(&mainThread, 2, 1, -30000, 30000, 0, &pv);
  }
}

// Moves given as text come from textToMove and are expected to pass. Raw words that do not fit the
// position must fail. Castling also needs the rights in the FEN, and the en-passant capture needs
// the d6 square.
TEST(SearchMoveCheck, PseudoLegalTable) {
  prepareSearchEngine(1);
  struct Case {
    const char* fen;
    const char* move;  // coordinate text, or null for a raw word
    Move word;
    bool expected;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4", 0, true},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "g1f3", 0, true},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", nullptr, makeMoveWord(1, 12, 36), false},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", nullptr, makeMoveWord(2, 6, 22), false},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", nullptr, makeMoveWord(1, 52, 36), false},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", nullptr, makeMoveWord(3, 2, 20), false},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", nullptr, makeMoveWord(7, 12, 28), false},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", nullptr, makeMoveWord(42, 12, 28), false},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", nullptr, MOVE_CASTLE_SHORT, false},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", nullptr, makeMoveWord(9, 12, 21), false},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", nullptr, MOVE_CASTLE_SHORT, true},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", nullptr, MOVE_CASTLE_LONG, true},
      {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", nullptr, MOVE_CASTLE_SHORT, false},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1a8", 0, true},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", nullptr, makeMoveWord(4, 0, 56), false},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 0, true},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", nullptr, makeMoveWord(41, 36, 43), false},
      {"3r2k1/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", 0, true},
      {"3r2k1/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7d8n", 0, true},
      {"3r2k1/4P3/8/8/8/8/8/4K3 w - - 0 1", nullptr, makeMoveWord(17, 52, 60, 6), false},
      {"3r2k1/4P3/8/8/8/8/8/4K3 w - - 0 1", nullptr, makeMoveWord(9, 52, 59), false},
      {"3r2k1/4P3/8/8/8/8/8/4K3 w - - 0 1", nullptr, makeMoveWord(1, 52, 60), false},
  };
  for (const Case& c : cases) {
    setPosition(c.fen);
    const Position* p = mainThread.currentPosition;
    const Move m = c.move ? textToMove(p, c.move) : c.word;
    EXPECT_EQ(isPseudoLegalMove(p, m), c.expected) << c.fen << " " << (c.move ? c.move : "word");
  }
}

// Rows grow from left to right. From depth 3, each odd row equals the row after it, for example 3
// and 4, up to 61 and 62. Row 2 holds only zeros.
TEST(SearchTables, ReductionAndPruningTables) {
  EXPECT_EQ(lmrTable[9][1], 0);
  EXPECT_EQ(lmrTable[9][2], 1);
  EXPECT_EQ(lmrTable[9][5], 1);
  EXPECT_EQ(lmrTable[9][6], 2);
  EXPECT_EQ(lmrTable[9][13], 2);
  EXPECT_EQ(lmrTable[9][14], 3);
  EXPECT_EQ(lmrTable[9][33], 3);
  EXPECT_EQ(lmrTable[9][34], 4);
  EXPECT_EQ(lmrTable[9][63], 4);
  EXPECT_EQ(lmrTable[22][58], 6);
  EXPECT_EQ(lmrTable[63][41], 5);
  EXPECT_EQ(lmrTable[63][42], 6);
  for (int d = 0; d < 64; d++) {
    EXPECT_EQ(lmrTable[d][0] + lmrTable[d][1], 0);
    for (int i = 1; i < 64; i++) EXPECT_LE(lmrTable[d][i - 1], lmrTable[d][i]);
    if (d >= 3 && d % 2 == 1 && d < 63) {
      EXPECT_EQ(lmrTable[d], lmrTable[d + 1]) << d;
    }
  }
  for (int i = 0; i < 64; i++) EXPECT_EQ(lmrTable[2][i], 0);
  // lmpCount is indexed 0 to 7.
  const u8 lmp[8] = {0, 5, 8, 13, 21, 33, 50, 72};
  for (int i = 0; i < 8; i++) EXPECT_EQ(lmpCount[i], lmp[i]);
}

// Three entries tie at score 5, so only the order of scores is checked. The unique maximum (move
// 6, 31999) and the unique minimum (move 2, -3) must land at index 6.
TEST(SearchTables, QuicksortsPutTheBestLast) {
  MoveEntry list[7] = {{1, 5}, {2, -3}, {3, 9}, {4, 5}, {5, 0}, {6, 32000 - 1}, {7, 5}};
  sortMovesAscending(list, 0, 6);
  for (int i = 1; i < 7; i++) EXPECT_LE(list[i - 1].score, list[i].score);
  EXPECT_EQ(list[6].move, 6u);
  sortMovesDescending(list, 0, 6);
  for (int i = 1; i < 7; i++) EXPECT_GE(list[i - 1].score, list[i].score);
  EXPECT_EQ(list[6].move, 2u);
  // The range bounds are inclusive, and a range of one entry is left as it is.
  sortMovesAscending(list, 3, 3);  // one entry: untouched
}

// When the root list is empty (begin equals end), the result is move 0 with the given alpha of
// -123, and alpha is also what goes into the hash at depth 3.
TEST(SearchTables, EmptyRootListStoresAlpha) {
  prepareSearchEngine(1);
  setPosition("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
  PvLine pv{};
  MoveEntry* list = mainThread.rootMoves;
  const MoveEntry r = rootSearch(&mainThread, 3, -123, 456, list, list, 5, &pv);
  EXPECT_EQ(r.move, 0u);
  EXPECT_EQ(r.score, -123);
  u64 data = 0;
  EXPECT_EQ(probeHash(mainThread.currentPosition, &data, 3, 0, -30000, 30000), -123);
}

}  // namespace
