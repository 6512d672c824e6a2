// The position record: Zobrist tables, the flip, make-move, the null move and
// the incremental keys and sums against their from-scratch values.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <set>

#include "board/fen.h"
#include "board/legality.h"
#include "board/movegen.h"
#include "board/position.h"
#include "search/thread.h"
#include "tests/test_support.h"

namespace {

// Each incrementally kept key or sum must equal the one computed from the board.
void expectConsistent(Position* p) {
  EXPECT_EQ(p->hashKey, computeHashKey(p));
  EXPECT_EQ(p->hashPawnKey, computeHashPawnKey(p));
  EXPECT_EQ(p->psqMg, computePsqMg(p));
  EXPECT_EQ(p->psqEg, computePsqEg(p));
}

// Moves mainThread.currentPosition along with the new record, so the thread's notion of the
// current position follows the game.
Position* play(Position* p, const char* text) {
  Move m = textToMove(p, text);
  EXPECT_NE(m, 0u) << text;
  Position* child = makeMove(p, m);
  mainThread.currentPosition = child;
  return child;
}

// Random, non-symmetric piece-square tables for the life of the object; a
// few entries above 16 bits check that only the low 16 bits are summed.
class RandomPsqTables {
 public:
  // Saves both tables, then fills all 7 types and 64 squares with values from -1000 to 1000. D1
  // for the queen and G8 for the king get values beyond 16 bits. The destructor copies the saved
  // tables back so later tests see the real ones.
  explicit RandomPsqTables(u64 seed) {
    memcpy(savedMg_, psqTableMg, sizeof savedMg_);
    memcpy(savedEg_, psqTableEg, sizeof savedEg_);
    std::mt19937_64 rng(seed);
    for (int t = 0; t < 7; t++)
      for (int s = 0; s < 64; s++) {
        psqTableMg[t][s] = (i32)(rng() % 2001) - 1000;
        psqTableEg[t][s] = (i32)(rng() % 2001) - 1000;
      }
    psqTableMg[QUEEN][D1] = 0x12345;
    psqTableEg[KING][G8] = -0x23456;
  }
  ~RandomPsqTables() {
    memcpy(psqTableMg, savedMg_, sizeof savedMg_);
    memcpy(psqTableEg, savedEg_, sizeof savedEg_);
  }

 private:
  i32 savedMg_[7][64];
  i32 savedEg_[7][64];
};

// The key for epFile 8 and the Black side key are zero, so a record with no en-passant file or
// with Black to move adds nothing for them. Every other key is nonzero, and the set keeping the
// same size as the count shows no two are equal.
TEST(ZobristTables, NoneEntriesAreZeroAndEveryOtherKeyDistinct) {
  EXPECT_EQ(zobristEp[8], 0u);
  EXPECT_EQ(zobristSide[BLACK], 0u);
  std::set<u64> keys;
  size_t count = 0;
  auto add = [&](u64 k) {
    EXPECT_NE(k, 0u);
    keys.insert(k);
    count++;
  };
  for (const auto& row : zobristPieces)
    for (u64 k : row) add(k);
  for (u64 k : zobristCastle) add(k);
  for (int i = 0; i < 8; i++) add(zobristEp[i]);
  add(zobristSide[WHITE]);
  EXPECT_EQ(keys.size(), count);
}

// us has its low sixteen bits set, the first two ranks that the mover's pieces fill. epFile 8
// means no en-passant file.
TEST(PositionRecord, StartPositionConstants) {
  Position* p = resetGame();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->us, 0xFFFFu);
  EXPECT_EQ(p->typeBit0, 0x2cff00000000ff2cULL);
  EXPECT_EQ(p->typeBit1, 0x7600000000000076ULL);
  EXPECT_EQ(p->typeBit2, 0x9900000000000099ULL);
  EXPECT_EQ(p->castle, 0x33);
  EXPECT_EQ(p->epFile, 8);
  EXPECT_EQ(p->halfMoves, 0);
  EXPECT_EQ(p->repetition, 0);
  EXPECT_EQ(p->side, (u32)WHITE);
  EXPECT_EQ(p->move, 0u);
  EXPECT_EQ(p->psqMg, 0);
  EXPECT_EQ(p->psqEg, 0);
  expectConsistent(p);
  // The sums of the symmetric set-up are 0 whatever the tables hold.
  RandomPsqTables tables(7);
  EXPECT_EQ(computePsqMg(p), 0);
  EXPECT_EQ(computePsqEg(p), 0);
}

// After the flip the new mover's pieces sit on A1, E1 and H1, Black's rooks and king seen from its
// own side. The middle-game sum is negated, and -32768 stays -32768 because 16-bit negation wraps.
// The hash is unchanged. Flipping twice restores every byte.
TEST(PositionRecord, FlipTwiceRestoresAndMirrorsOnce) {
  Position* p = resetGame("r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1");
  ASSERT_NE(p, nullptr);
  p->psqMg = 123;
  p->psqEg = -32768;
  Position before = *p;
  flipPosition(p);
  EXPECT_EQ(p->side, (u32)BLACK);
  EXPECT_EQ(p->castle, 0x21);  // White's short right becomes the opponent's
  EXPECT_EQ(p->us, squareBit(A1) | squareBit(E1) | squareBit(H1));
  EXPECT_EQ(p->psqMg, -123);
  EXPECT_EQ(p->psqEg, -32768);  // 16-bit negation wraps
  EXPECT_EQ(p->hashKey, before.hashKey);
  flipPosition(p);
  EXPECT_EQ(memcmp(p, &before, sizeof before), 0);
}

// The child sits in the next slot, and the move is stored in both parent and child.
TEST(MakeMove, DoublePushFromStart) {
  Position* p = resetGame();
  Move m = textToMove(p, "e2e4");
  EXPECT_EQ(m, 0x001c0c01u);
  Position* c = makeMove(p, m);
  EXPECT_EQ(c, p + 1);
  EXPECT_EQ(p->move, m);
  EXPECT_EQ(c->move, m);
  EXPECT_EQ(c->side, (u32)BLACK);
  EXPECT_EQ(c->epFile, 4);  // set although no black pawn can take
  EXPECT_EQ(c->halfMoves, 0);
  EXPECT_EQ(c->castle, 0x33);
  EXPECT_EQ(c->repetition, 0);
  expectConsistent(c);
  // Clearing the file makes the stored key differ from the recomputed one, so the en-passant file
  // is part of the hash.
  c->epFile = 8;
  EXPECT_NE(c->hashKey, computeHashKey(c));  // the en-passant key is in
}

TEST(MakeMove, CastlingRightsByMove) {
  struct Case {
    const char* fen;
    const char* move;
    u8 castle;  // of the child, in its own frame
  };
  const Case cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", 0x03},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", 0x03},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1f1", 0x03},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1h4", 0x13},  // own short gone
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1a4", 0x23},  // own long gone
      {"r3k2r/8/8/8/8/8/1B6/R3K2R w KQkq - 0 1", "b2h8", 0x31},   // their short gone
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1h8", 0x11},  // both shorts
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "a8a1", 0x22},  // both longs
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8", 0x03},
  };
  // Each expected byte is read in the child's frame, where the other side is now to move.
  for (const Case& c : cases) {
    Position* p = resetGame(c.fen);
    ASSERT_NE(p, nullptr) << c.fen;
    Position* child = makeMove(p, textToMove(p, c.move));
    EXPECT_EQ(child->castle, c.castle) << c.fen << " " << c.move;
    expectConsistent(child);
  }
}

// The first castling is played from the MOVE_CASTLE_SHORT constant. After Black's long castling
// the FEN shows no rights left for either side.
TEST(MakeMove, CastlingMovesKingAndRook) {
  Position* p = resetGame("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  char fen[96];
  Position* c = makeMove(p, MOVE_CASTLE_SHORT);
  getBoardFen(c, fen);
  EXPECT_STREQ(fen, "r3k2r/8/8/8/8/8/8/R4RK1 b kq - ");
  EXPECT_EQ(c->halfMoves, 1);  // castling is reversible
  c = makeMove(c, textToMove(c, "e8c8"));
  getBoardFen(c, fen);
  EXPECT_STREQ(fen, "2kr3r/8/8/8/8/8/8/R4RK1 w - - ");
  expectConsistent(c);
}

// Kinds outside the move table make a child that copies the parent with only repetition set to 0,
// and the parent still records the move.
TEST(MakeMove, KindsOutsideTheTableRepeatTheRecord) {
  for (u32 kind : {0u, 7u, 8u, 15u, 16u, 18u, 21u, 23u, 24u, 26u, 37u, 39u, 40u, 42u, 255u}) {
    Position* p = resetGame("r3k2r/8/8/8/4p3/8/8/R3K2R b KQkq - 7 1");
    ASSERT_NE(p, nullptr);
    p->repetition = 3;
    Move m = makeMoveWord(kind, E2, E4);
    Position* c = makeMove(p, m);
    EXPECT_EQ(p->move, m);
    Position expected = *p;
    expected.repetition = 0;
    EXPECT_EQ(memcmp(c, &expected, sizeof expected), 0) << "kind " << kind;
  }
}

// Random tables make any slip in the incremental sums show. Each promotion, capture and en-passant
// resets the clock to 0.
TEST(MakeMove, PromotionsAndEnPassantKeepKeysAndSums) {
  RandomPsqTables tables(11);
  struct Case {
    const char* fen;
    const char* move;
    const char* after;
  };
  const Case cases[] = {
      {"1r2k3/P7/8/8/8/8/8/4K3 w - - 5 1", "a7a8q", "Qr2k3/8/8/8/8/8/8/4K3 b - - "},
      {"1r2k3/P7/8/8/8/8/8/4K3 w - - 5 1", "a7b8n", "1N2k3/8/8/8/8/8/8/4K3 b - - "},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "4k3/8/3P4/8/8/8/8/4K3 b - - "},
      {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", "e4d3", "4k3/8/8/8/8/3p4/8/4K3 w - - "},
      {"4k3/8/8/8/8/8/p7/1N2K3 b - - 0 1", "a2b1r", "4k3/8/8/8/8/8/8/1r2K3 w - - "},
  };
  for (const Case& c : cases) {
    Position* p = resetGame(c.fen);
    ASSERT_NE(p, nullptr) << c.fen;
    Move m = textToMove(p, c.move);
    Position* child = makeMove(p, m);
    char fen[96];
    getBoardFen(child, fen);
    EXPECT_STREQ(fen, c.after) << c.move;
    EXPECT_EQ(child->halfMoves, 0);
    expectConsistent(child);
  }
}

// Each cycle ends on the start position, at slot 4 times the round, with a count equal to the
// round.
TEST(MakeMove, RepetitionCountsOccurrences) {
  Position* p = resetGame();
  const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  for (int round = 1; round <= 3; round++) {
    for (const char* m : cycle) p = play(p, m);
    EXPECT_EQ(p->repetition, round);
    EXPECT_EQ(p - mainThread.positionStack, 4 * round);
  }
  // The records between count their own occurrences.
  EXPECT_EQ((p - 2)->repetition, 2);
  EXPECT_EQ((p - 1)->repetition, 2);
}

// 253 plus three reversible moves is 256, which the clock holds as 0. After the next move the
// clock is 1, so the scan does not reach back to slot 0's equal position.
TEST(MakeMove, HalfMoveClockWrapsAndSkipsTheScan) {
  Position* p = resetGame("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 253 1");
  ASSERT_NE(p, nullptr);
  for (const char* m : {"g1f3", "g8f6", "f3g1"}) p = play(p, m);
  EXPECT_EQ(p->halfMoves, 0);
  p = play(p, "f6g8");
  EXPECT_EQ(p->halfMoves, 1);
  EXPECT_EQ(p->repetition, 0);  // same pieces as slot 0, but the clock says no
}

// A record in slot 0 with a large clock: the scan must stay inside the stack.
// The records just below a test's own stack hold the very pieces the scan
// would match, so a read below slot 0 would show as a repetition.
TEST(MakeMove, RepetitionScanNeverReadsBelowSlotZero) {
  // below lies directly before the thread's stack; the assertion checks there is no padding
  // between them.
  struct Guarded {
    Position below[2];
    ThreadData thread;
  };
  auto g = std::make_unique<Guarded>();
  ASSERT_EQ((char*)g->thread.positionStack - (char*)g->below, (long)sizeof g->below);
  ThreadData* t = &g->thread;
  t->currentPosition = t->positionStack;
  ASSERT_EQ(setBoardFromFen(t, "4k3/8/8/8/8/8/8/4K3 w - - 50 1", nullptr), 1);
  Position* p = t->currentPosition;
  Move m = textToMove(p, "e1d1");
  Position* c = makeMove(p, m);
  // A copy of the real child with count 9 is put in both records below slot 0. If the rerun read
  // below the stack, it would report a repetition, so a count of 0 with clock 51 shows it did not.
  Position bait = *c;
  bait.repetition = 9;
  g->below[0] = g->below[1] = bait;
  c = makeMove(p, m);
  EXPECT_EQ(c->halfMoves, 51);
  EXPECT_EQ(c->repetition, 0);
  // The same record one slot higher has a real record two slots down.
  t->positionStack[1] = t->positionStack[0];
  t->positionStack[0] = bait;
  // With the real record moved to slot 1 and the copy in slot 0, the child compares with slot 0
  // and gets the copy's 9 plus 1.
  c = makeMove(&t->positionStack[1], m);
  EXPECT_EQ(c->repetition, 10);
}

// Holds for the last worker's stack and for a ThreadData of the test's own on the heap.
// setBoardFromFen plays the four moves, leaving the pointer at slot 4 with a count of 1.
TEST(MakeMove, RepetitionFoundOnWorkerAndOwnStacks) {
  auto own = std::make_unique<ThreadData>();
  ThreadData* stacks[] = {&workerThreads[MAX_WORKERS - 1], own.get()};
  for (ThreadData* t : stacks) {
    t->currentPosition = t->positionStack;
    ASSERT_EQ(setBoardFromFen(t, START_FEN, "g1f3 g8f6 f3g1 f6g8"), 1);
    EXPECT_EQ(t->currentPosition - t->positionStack, 4);
    EXPECT_EQ(t->currentPosition->repetition, 1);
  }
}

// After e2e4 Black is to move, so the null move hands the move to White. It clears the parent's
// move and the en-passant file, keeps the clock and count, and leaves the board equal to the
// flipped parent.
TEST(MakeMove, NullMove) {
  Position* p = resetGame(START_FEN, "e2e4");
  ASSERT_NE(p, nullptr);
  p->halfMoves = 7;
  p->repetition = 1;
  p->move = 0x1234;
  Position* c = makeNullMove(p);
  EXPECT_EQ(p->move, 0u);
  EXPECT_EQ(c->move, 0u);
  EXPECT_EQ(c->side, (u32)WHITE);
  EXPECT_EQ(c->epFile, 8);
  EXPECT_EQ(c->halfMoves, 7);
  EXPECT_EQ(c->repetition, 1);
  Position flipped = *p;
  flipPosition(&flipped);
  EXPECT_EQ(c->us, flipped.us);
  EXPECT_EQ(c->typeBit0, flipped.typeBit0);
  EXPECT_EQ(c->castle, flipped.castle);
  expectConsistent(c);
}

// Every record of a depth-3 walk: incremental keys and sums equal their
// from-scratch values, and isMoveIllegal agrees with make-move followed by
// the check test from the mover's side.
struct WalkStats {
  u64 records = 0;
  u64 keyErrors = 0;
  u64 legalityErrors = 0;
};

// Checks every record reached, reporting only the first three failures of each kind. genMoves can
// give moves that leave the king in check. Each one is judged by making it and testing the mover's
// king, and only legal children are walked further.
void walk(Position* p, int depth, WalkStats& stats) {
  stats.records++;
  if (p->hashKey != computeHashKey(p) || p->hashPawnKey != computeHashPawnKey(p) || p->psqMg != computePsqMg(p) ||
      p->psqEg != computePsqEg(p)) {
    if (stats.keyErrors++ < 3) {
      char fen[96];
      getBoardFen(p, fen);
      ADD_FAILURE() << "keys or sums differ after move " << std::hex << p->move << " in " << fen;
    }
  }
  if (depth == 0) return;
  MoveEntry list[MAX_MOVES];
  MoveEntry* end = genMoves(p, list);
  for (MoveEntry* e = list; e < end; e++) {
    Position* c = makeMove(p, e->move);
    // The flip makes the mover the side to move again, so kingAttackers tests the king of the side
    // that just moved.
    Position mover = *c;
    flipPosition(&mover);
    bool leftInCheck = kingAttackers(&mover) != 0;
    if ((isMoveIllegal(p, e->move) != 0) != leftInCheck && stats.legalityErrors++ < 3) {
      char fen[96];
      getBoardFen(p, fen);
      ADD_FAILURE() << "isMoveIllegal wrong for " << std::hex << e->move << " in " << fen;
    }
    if (!leftInCheck) walk(c, depth - 1, stats);
  }
}

TEST(MakeMove, DepthThreeWalkKeepsKeysSumsAndLegality) {
  const char* fens[] = {
      START_FEN,
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
      "rnbqkb1r/pp1p1ppp/2p5/4P3/2B5/8/PPP1NnPP/RNBQK2R w KQkq - 0 6",
      "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
      "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
  };
  // Random tables make the sums differ from square to square, so any incremental error shows.
  RandomPsqTables tables(2024);
  for (const char* fen : fens) {
    Position* p = resetGame(fen);
    ASSERT_NE(p, nullptr) << fen;
    WalkStats stats;
    walk(p, 3, stats);
    EXPECT_GT(stats.records, 1000u) << fen;
    EXPECT_EQ(stats.keyErrors, 0u) << fen;
    EXPECT_EQ(stats.legalityErrors, 0u) << fen;
  }
}

}  // namespace
