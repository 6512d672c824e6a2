/*
 * These tests check static exchange evaluation on small positions set up through EvalFixture.
 * seeOf loads a FEN, turns the move text into a move and scores it with see. The values follow
 * from pawn 100, knight and bishop 325, rook 500, queen 1000 and king 10000. Further tests cover
 * the capture gain, the shortcut checks seeIsNegative and seeLazy, piece values that can be tuned
 * at run time, which bytes see writes, and the printed report of seeTest.
 */
#include <cstring>
#include <string>

#include "board/position.h"
#include "board/see.h"
#include "tests/eval_fixture.h"

namespace {

class SeeTest : public EvalFixture {
 protected:
  // Exchange value of a move given as text in the FEN's position.
  i32 seeOf(const std::string& fen, const char* move) {
    Position* p = loadUnchecked(fen);
    Move m = textToMove(p, move);
    // A result of 0 means the position did not accept the move text.
    EXPECT_NE(m, 0u) << fen << " " << move;
    return see(p, m);
  }
};

struct SeeCase {
  const char* what;
  const char* fen;
  const char* move;
  i32 value;
};

// The values are worked from the piece values. Pawn takes knight and pawn retakes gives 325 - 100
// = 225. Rook takes a defended pawn gives 100 - 500 = -400. Capturing the king is worth 10000.
TEST_F(SeeTest, ExchangeValues) {
  const SeeCase cases[] = {
      {"quiet move, nothing attacks", "4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", "g1f3", 0},
      {"knight onto a pawn-guarded square", "4k3/8/8/4p3/8/8/6N1/4K3 w - - 0 1", "g2f4", -325},
      {"pawn takes knight, pawn retakes", "4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 225},
      {"rook takes a defended pawn", "4k3/8/2p5/3p4/8/8/8/3RK3 w - - 0 1", "d1d5", -400},
      {"capture of the king", "4k3/8/8/8/8/8/8/4RK2 w - - 0 1", "e1e8", 10000},
      {"king takes a defended pawn", "4k3/8/8/8/8/3p4/4p3/4K3 w - - 0 1", "e1e2", 100 - 10000},
      {"rook battery against one defender", "3rk3/8/8/3n4/8/8/3R4/3RK3 w - - 0 1", "d2d5", 325},
      {"no battery: the defender wins the rook", "3rk3/8/8/3n4/8/8/3R4/4K3 w - - 0 1", "d2d5", 325 - 500},
      {"bishop takes, pawn retakes, queen retakes", "4k3/8/8/3p4/4p3/5B2/6Q1/4K3 w - - 0 1", "f3e4", 100 - 225},
      {"en passant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 100},
      {"knight onto the en-passant square", "4k3/8/8/1N1pP3/8/8/8/4K3 w - d6 0 1", "b5d6", 100},
      {"capture on a7 without en passant", "4k3/n7/1P6/8/8/8/8/4K3 w - - 0 1", "b6a7", 325},
      {"quiet move to a7 without en passant", "4k3/8/2N5/8/8/8/8/4K3 w - - 0 1", "c6a7", 0},
      {"promotion on a free square", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8q", 100},
      {"promotion taken by the rook", "r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", 100 - 1000},
      {"capture-promotion counts the victim only", "rn2k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7a8q", 500},
      {"black to move, pawn takes knight", "4k3/8/8/3p4/4N3/5P2/8/4K3 b - - 0 1", "d5e4", 325 - 100},
  };
  for (const SeeCase& c : cases) EXPECT_EQ(seeOf(c.fen, c.move), c.value) << c.what;
}

// The capture gain adds the victim to the promotion profit. A queen promotion gains 1000 - 100 =
// 900, a knight promotion 325 - 100 = 225, and b7a8q 500 + 900.
TEST_F(SeeTest, MoveCaptureGain) {
  const SeeCase cases[] = {
      {"quiet", "4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", "g1f3", 0},
      {"takes a knight", "4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 325},
      {"en passant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 100},
      {"knight onto the en-passant square", "4k3/8/8/1N1pP3/8/8/8/4K3 w - d6 0 1", "b5d6", 100},
      {"quiet promotion to a queen", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8q", 900},
      {"quiet promotion to a knight", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8n", 225},
      {"capture-promotion", "rn2k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7a8q", 500 + 900},
  };
  for (const SeeCase& c : cases) {
    Position* p = load(c.fen);
    EXPECT_EQ(moveCaptureGain(p, textToMove(p, c.move)), c.value) << c.what;
  }
}

TEST_F(SeeTest, SeeIsNegativeAndSeeLazy) {
  const std::string pawnTakesQueen = "4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1";
  Position* p = load(pawnTakesQueen);
  Move m = textToMove(p, "e4d5");
  // The marker value in move shows whether an exchange was played on this position.
  p->move = 0xDEADBEEF;
  EXPECT_EQ(seeIsNegative(p, m), 0);
  EXPECT_EQ(p->move, 0xDEADBEEFu);  // decided without playing the exchange
  // When no exchange is played, seeLazy answers 1, not an exchange value.
  EXPECT_EQ(seeLazy(p, m), 1);

  const std::string queenTakesPawn = "4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1";
  p = load(queenTakesPawn);
  m = textToMove(p, "d1d5");
  EXPECT_EQ(seeIsNegative(p, m), 1);
  EXPECT_EQ(seeLazy(p, m), 100 - 1000);

  // Equal values: not negative without looking; seeLazy plays it out.
  p = load("4k3/8/2p5/3n4/8/8/B7/4K3 w - - 0 1");
  m = textToMove(p, "a2d5");
  p->move = 0xDEADBEEF;
  // A bishop (325) taking a knight (325) is not negative at first sight. seeLazy then plays the
  // exchange, giving 0, and leaves the move in p->move.
  EXPECT_EQ(seeIsNegative(p, m), 0);
  EXPECT_EQ(p->move, 0xDEADBEEFu);
  EXPECT_EQ(seeLazy(p, m), 0);
  EXPECT_EQ(p->move, m);
}

TEST_F(SeeTest, PieceValuesAreReadAtEveryCall) {
  const std::string fen = "4k3/8/8/4p3/8/8/6N1/4K3 w - - 0 1";
  EXPECT_EQ(seeOf(fen, "g2f4"), -325);
  // Setting knight to 280 changes the next results at once: -280 here, and 280 - 100 below.
  setParam("P_Knight", 280);
  EXPECT_EQ(seeOf(fen, "g2f4"), -280);
  EXPECT_EQ(seeOf("4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5"), 280 - 100);
}

TEST_F(SeeTest, WritesTheParentMoveAndOnlyThat) {
  Position* p = load("4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1");
  Move m = textToMove(p, "e4d5");
  Position before = *p;
  see(p, m);
  before.move = m;
  // Apart from the move field, the whole Position must be byte-for-byte the same after see.
  EXPECT_EQ(std::memcmp(&before, p, sizeof(Position)), 0);
}

// The numbers follow seeTest's case list, and the values equal its computed column.
TEST_F(SeeTest, StoredCasesComputeTheirOwnValues) {
  struct Case {
    int number;
    const char* fen;
    const char* move;
    i32 value;
  };
  const Case cases[] = {
      {1, "3r3k/3r4/2n1n3/8/3p4/2PR4/1B1Q4/3R3K w - - 0 1", "c3d4", 0},
      {3, "1k1r3q/1ppn3p/p4b2/4p3/8/P2N2P1/1PP1R1BP/2K1Q3 w - - 0 1", "d3e5", -225},
      {7, "r1bq1r2/pp1ppkbp/4N1p1/n3P1B1/8/2N5/PPP2PPP/R2QK2R w KQ - 2 1", "e6d8", 675},
      {10, "r2qkbn1/ppp1pp1p/3p1rp1/3Pn3/4P1b1/2N2N2/PPP2PPP/R1BQKB1R b KQq - 2 1", "e5f3", 100},
      {24, "r4k2/p2P2pp/8/1pb5/1Nn1P1n1/5Q2/PPP4P/R3K1NR w KQ - 0 1", "f3f8", 10000},
      {25, "5k2/p2P2pp/1b6/1p6/1Nn1P1n1/8/PPP4P/R2QK1NR w KQ - 0 1", "d7d8q", -575},
  };
  for (const Case& c : cases) EXPECT_EQ(seeOf(c.fen, c.move), c.value) << "case " << c.number;
}

TEST_F(SeeTest, SeeTestPrintsTwentyFiveBlocks) {
  testing::internal::CaptureStdout();
  seeTest(thread.get());
  std::string out = testing::internal::GetCapturedStdout();

  const std::string first =
      "\nTestCase  1                      Score:           -125\n"
      "Move:               c3d4      SEE move:              0\n"
      "Best:               c3d4      SEE best:              0\n";
  EXPECT_EQ(out.substr(0, first.size()), first);

  // 25 blocks of an empty line and three lines.
  size_t lines = 0;
  for (char ch : out) lines += ch == '\n';
  // Each of the 25 blocks has an empty line and three text lines, which gives 100 newlines.
  EXPECT_EQ(lines, 25u * 4);
  EXPECT_NE(out.find("\nTestCase 25                      Score:           -625\n"), std::string::npos);
  EXPECT_NE(out.find("Best:               f3f8      SEE best:          10000\n"), std::string::npos);

  // The exchange values of the stored moves as computed; ten of them differ
  // from the stored scores (cases 1, 3, 7, 8, 9, 10, 13, 20, 24, 25).
  const int computed[25] = {0,   150, -225, 325, 500, 0, 675, -675, -675, 100, 0,    -225, -225,
                            100, 100, 0,    0,   0,   0, 100, 0,  -225, 175, -900, -575};
  int differing = 0;
  size_t at = 0;
  for (int i = 0; i < 25; i++) {
    at = out.find("Score:", at);
    ASSERT_NE(at, std::string::npos);
    // The score field comes after "Score:" and is padded with spaces, which stoi skips.
    int stored = std::stoi(out.substr(at + 6, 15));
    at = out.find("SEE move:", at);
    ASSERT_NE(at, std::string::npos);
    int value = std::stoi(out.substr(at + 9, 16));
    EXPECT_EQ(value, computed[i]) << "case " << i + 1;
    differing += stored != value;
  }
  // Ten is the number of places where the computed list differs from the stored score in the
  // report.
  EXPECT_EQ(differing, 10);

  // The thread is left on the last case.
  char fen[128];
  // seeTest leaves the thread on case 25, whose FEN is checked up to the castling field.
  getBoardFen(thread->currentPosition, fen);
  EXPECT_EQ(std::string(fen).rfind("5k2/p2P2pp/1b6/1p6/1Nn1P1n1/8/PPP4P/R2QK1NR w KQ", 0), 0u) << fen;
}

}  // namespace
