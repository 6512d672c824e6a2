#include <gtest/gtest.h>

#include <functional>

#include "board/legality.h"
#include "board/movegen.h"
#include "board/position.h"
#include "tests/board_fixture.h"

namespace {

class Legality : public BoardTest {
 protected:
  // The generated move with this text (0 when none is generated).
  Move find(const Position* p, const char* moveText) {
    // Castling onto an attacked square is never generated; test its word.
    if (std::string(moveText) == "O-O") return MOVE_CASTLE_SHORT;
    MoveEntry list[2 * MAX_MOVES];
    MoveEntry* end = genMoves(p, list);
    for (MoveEntry* e = list; e < end; e++)
      if (text(p, e->move) == moveText) return e->move;
    ADD_FAILURE() << moveText << " not generated";
    return 0;
  }
};

u64 bits(std::initializer_list<int> squares) {
  u64 b = 0;
  for (int s : squares) b |= 1ULL << s;
  return b;
}

TEST_F(Legality, KingAttackers) {
  EXPECT_EQ(kingAttackers(load(START_FEN)), 0u);
  // Pawn and knight at once.
  EXPECT_EQ(kingAttackers(load("7k/8/5n2/3p4/4K3/8/8/8 w - - 0 1")), bits({D5, F6}));
  // Sliders, through the record's frame for Black (e1 of the record = e8).
  EXPECT_EQ(kingAttackers(load("4k3/8/8/1B6/8/8/8/4RK2 b - - 0 1")), bits({B4, E8}));
  // A piece behind the first blocker does not attack.
  EXPECT_EQ(kingAttackers(load("4k3/4p3/8/8/8/8/8/4RK2 b - - 0 1")), 0u);
}

struct MoveCase {
  const char* fen;
  const char* move;
  bool illegal;
  const char* why;
};

TEST_F(Legality, IsMoveIllegal) {
  const MoveCase cases[] = {
      {"8/8/8/8/8/4k3/8/4K3 w - - 0 1", "e1d1", false, "free square"},
      {"8/8/8/8/8/4k3/8/4K3 w - - 0 1", "e1d2", true, "next to the enemy king"},
      {"8/8/8/8/8/4k3/8/4K3 w - - 0 1", "e1f2", true, "next to the enemy king"},
      {"4r2k/8/8/8/8/8/4K3/8 w - - 0 1", "e2e1", true, "away from the rook along its line"},
      {"4r2k/8/8/8/8/8/4K3/8 w - - 0 1", "e2d1", false, "off the rook's line"},
      {"7k/8/8/KPp4r/8/8/8/8 w - c6 0 1", "b5c6", true, "en passant uncovers the rank"},
      {"7k/8/8/KPp5/8/8/8/8 w - c6 0 1", "b5c6", false, "en passant, nothing behind"},
      {"k3r3/8/8/8/8/3n4/4B3/4K3 w - - 0 1", "e2d3", true, "pinned piece takes the checker"},
      {"k7/8/8/8/8/3n4/4B3/4K3 w - - 0 1", "e2d3", false, "free piece takes the checker"},
      {"k7/8/8/8/8/3n4/4B3/4K3 w - - 0 1", "e2f3", true, "ignores the check"},
      {"4k1r1/8/8/8/8/8/8/4K2R w K - 0 1", "O-O", true, "castling onto an attacked square"},
      {"4k2r/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", false, "the rook's square is not tested"},
      {"1r2k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", false, "b1 is not tested"},
      {"4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", "e1d2", false, "king takes its checker"},
      {"4k3/8/8/8/8/2p5/3p4/4K3 w - - 0 1", "e1d2", true, "king takes a defended checker"},
      {"4k3/8/8/8/8/8/3q4/3rK3 w - - 0 1", "e1d2", true, "queen defended by the rook behind"},
      {"3qk3/8/8/8/8/8/3P4/3K4 w - - 0 1", "d2d4", false, "pawn stays on the file"},
      {"4k3/8/8/8/b7/8/2P5/3K4 w - - 0 1", "c2c3", true, "pinned pawn leaves the diagonal"},
  };
  for (const MoveCase& c : cases) {
    Position* p = load(c.fen);
    Move m = find(p, c.move);
    EXPECT_EQ(isMoveIllegal(p, m) != 0, c.illegal) << c.fen << " " << c.move << ": " << c.why;
  }
  // The result is the set of attackers.
  Position* p = load("7k/8/8/KPp4r/8/8/8/8 w - c6 0 1");
  EXPECT_EQ(isMoveIllegal(p, find(p, "b5c6")), bits({H5}));
}

// Making the move and asking who attacks the mover's king gives the same
// answer, for every pseudo-legal move of a walk through varied positions.
TEST_F(Legality, AgreesWithMakeMoveOnWalk) {
  const char* fens[] = {
      START_FEN,
      KIWIPETE,
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
      "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
  };
  long checked = 0;
  for (const char* fen : fens) {
    Position* root = load(fen);
    std::function<void(Position*, int)> walk = [&](Position* p, int depth) {
      MoveEntry list[2 * MAX_MOVES];
      MoveEntry* end = genMoves(p, list);
      for (MoveEntry* e = list; e < end; e++) {
        Position* child = makeMove(p, e->move);
        Position mover = *child;
        flipPosition(&mover);
        u64 attackers = kingAttackers(&mover);
        // Castling is legal when the king's destination is safe; its other
        // squares were checked by the generator.
        ASSERT_EQ(isMoveIllegal(p, e->move) != 0, attackers != 0) << fen << " " << text(p, e->move);
        checked++;
        if (depth > 1 && !attackers) walk(child, depth - 1);
      }
    };
    walk(root, 3);
  }
  EXPECT_GT(checked, 100000);
}

TEST_F(Legality, PinnedPieces) {
  // The console "pin" position: knight f2 pinned by the bishop, bishop g2 by the rook.
  load("6k1/6r1/1b6/8/8/8/5NB1/6K1 w - - 2 1");
  EXPECT_EQ(pinnedPieces(&thread()), bits({F2, G2}));
  EXPECT_EQ(pinnedPieces(&thread()), 24576u);
  struct Case {
    const char* fen;
    u64 expected;
  } cases[] = {
      {START_FEN, 0},
      {"6k1/6r1/8/8/8/8/6R1/6K1 w - - 0 1", 0},                  // rook pinned on its file moves along it
      {"6k1/8/8/8/3b4/8/5R2/6K1 w - - 0 1", bits({F2})},          // rook pinned on a diagonal
      {"6k1/6q1/8/8/8/8/6N1/6K1 w - - 0 1", bits({G2})},          // knight pinned by a queen
      {"6k1/6r1/8/8/8/8/6Q1/6K1 w - - 0 1", 0},                  // queens never reported
      {"6k1/6r1/8/8/8/8/6P1/6K1 w - - 0 1", 0},                  // pawns never reported
      {"6k1/6r1/8/8/8/6N1/6B1/6K1 w - - 0 1", 0},                // two pieces in front: no pin
      {"6k1/6r1/8/8/8/6n1/6B1/6K1 w - - 0 1", 0},                // an enemy piece between
      {"4k3/4r3/8/8/8/8/4B3/4K3 b - - 0 1", 0},                  // the black side sees no pin of its own
  };
  for (const Case& c : cases) {
    load(c.fen);
    EXPECT_EQ(pinnedPieces(&thread()), c.expected) << c.fen;
  }
  // Black to move: squares are in the record's frame (e7 of the board = e2).
  load("4k3/4n3/8/8/8/8/4R3/4K3 b - - 0 1");
  EXPECT_EQ(pinnedPieces(&thread()), bits({E2}));
}

TEST_F(Legality, IsQuietMoveValid) {
  Position* p = load(START_FEN);
  EXPECT_EQ(isQuietMoveValid(p, makeMoveWord(KNIGHT, G1, F3)), 1);
  EXPECT_EQ(isQuietMoveValid(p, makeMoveWord(PAWN, E2, E4)), 1);
  EXPECT_EQ(isQuietMoveValid(p, makeMoveWord(BISHOP, F1, C4)), 0);  // path blocked
  EXPECT_EQ(isQuietMoveValid(p, makeMoveWord(ROOK, G1, F3)), 0);    // wrong piece
  EXPECT_EQ(isQuietMoveValid(p, makeMoveWord(KNIGHT, G8, F6)), 0);  // not an own piece
  EXPECT_EQ(isQuietMoveValid(p, makeMoveWord(KNIGHT, B1, D2)), 0);  // target occupied
  EXPECT_EQ(isQuietMoveValid(p, makeMoveWord((u32)KNIGHT + KIND_CAPTURE, G1, F3)), 0);  // whole kind byte
  EXPECT_EQ(isQuietMoveValid(p, makeMoveWord(KNIGHT, 200, 201)), 0);             // no such squares
}

}  // namespace
