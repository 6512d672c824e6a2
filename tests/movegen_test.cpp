#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "board/legality.h"
#include "board/movegen.h"
#include "board/position.h"
#include "tests/board_fixture.h"

namespace {

class Movegen : public BoardTest {
 protected:
  std::string quiets(const Position* p) {
    MoveEntry list[MAX_MOVES];
    return texts(p, list, genQuiets(p, list));
  }
  std::string captures(const Position* p) {
    MoveEntry list[MAX_MOVES];
    return scored(p, list, genCaptures(p, list));
  }
  std::string legal(const Position* p) {
    MoveEntry list[MAX_MOVES];
    return texts(p, list, genLegalMoves(p, list));
  }
  // Moves as text, tactical ones with their score.
  static std::string listed(const Position* p, const MoveEntry* first, const MoveEntry* end) {
    std::string s;
    for (const MoveEntry* e = first; e < end; e++) {
      if (!s.empty()) s += ' ';
      s += text(p, e->move);
      u32 cls = moveKindClass(moveKind(e->move));
      if (cls == CLASS_TACTICAL || cls == CLASS_EN_PASSANT) s += ':' + std::to_string(e->score);
    }
    return s;
  }
  std::string evasions(const Position* p) {
    MoveEntry list[MAX_MOVES];
    return listed(p, list, genEvasions(p, kingAttackers(p), list));
  }
  std::string quietChecks(const Position* p) {
    MoveEntry list[MAX_MOVES];
    return texts(p, list, genQuietChecks(p, list));
  }
};

// Positions whose move trees the property tests below walk.
const char* const WALK_FENS[] = {
    START_FEN,
    KIWIPETE,
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
};

// Calls visit on every record of the tree below `p` to `depth` plies.
template <typename Visit>
void walkTree(Position* p, int depth, Visit&& visit) {
  visit(p);
  if (depth == 0) return;
  MoveEntry list[MAX_MOVES];
  MoveEntry* end = genMoves(p, list);
  for (MoveEntry* e = list; e < end; e++)
    if (!isMoveIllegal(p, e->move)) walkTree(makeMove(p, e->move), depth - 1, visit);
}

std::vector<Move> legalOf(const Position* p, MoveEntry* first, MoveEntry* end) {
  std::vector<Move> v;
  for (MoveEntry* e = first; e < end; e++)
    if (!isMoveIllegal(p, e->move)) v.push_back(e->move);
  std::sort(v.begin(), v.end());
  return v;
}

TEST_F(Movegen, StartPositionQuietOrder) {
  Position* p = load(START_FEN);
  EXPECT_EQ(quiets(p),
            "b1a3 b1c3 g1f3 g1h3 a2a3 b2b3 c2c3 d2d3 e2e3 f2f3 g2g3 h2h3 "
            "a2a4 b2b4 c2c4 d2d4 e2e4 f2f4 g2g4 h2h4");
  EXPECT_EQ(captures(p), "");
}

TEST_F(Movegen, BlackToMoveListsBoardSquares) {
  Position* p = load("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  EXPECT_EQ(quiets(p),
            "b8a6 b8c6 g8f6 g8h6 a7a6 b7b6 c7c6 d7d6 e7e6 f7f6 g7g6 h7h6 "
            "a7a5 b7b5 c7c5 d7d5 e7e5 f7f5 g7g5 h7h5");
}

TEST_F(Movegen, KiwipeteQuietOrder) {
  Position* p = load(KIWIPETE);
  MoveEntry list[MAX_MOVES];
  EXPECT_EQ(genQuiets(p, list) - list, 40);
  EXPECT_EQ(quiets(p),
            "e1d1 e1f1 "
            "f3d3 f3e3 f3g3 f3f4 f3g4 f3f5 f3h5 "
            "a1b1 a1c1 a1d1 h1f1 h1g1 "
            "d2c1 d2e3 d2f4 d2g5 d2h6 e2d1 e2f1 e2d3 e2c4 e2b5 "
            "c3b1 c3d1 c3a4 c3b5 e5d3 e5c4 e5g4 e5c6 "
            "a2a3 b2b3 g2g3 d5d6 a2a4 g2g4 "
            "e1c1 e1g1");
}

TEST_F(Movegen, KiwipeteCapturesAndPickOrder) {
  Position* p = load(KIWIPETE);
  MoveEntry list[MAX_MOVES];
  MoveEntry* end = genCaptures(p, list);
  EXPECT_EQ(scored(p, list, end), "f3h3:17 f3f6:33 e2a6:51 e5g6:20 e5d7:20 e5f7:20 g2h3:21 d5e6:21");
  std::string picked;
  while (end != list) {
    MoveEntry e = pickMove(list, end);
    if (!picked.empty()) picked += ' ';
    picked += text(p, e.move);
  }
  EXPECT_EQ(picked, "e2a6 f3f6 d5e6 g2h3 e5g6 e5f7 e5d7 f3h3");
}

TEST_F(Movegen, PickStepTieGoesToEndAndLastFillsGap) {
  MoveEntry list[4] = {{1, 5}, {2, 7}, {3, 5}, {4, 7}};
  MoveEntry* end = list + 4;
  EXPECT_EQ(pickMove(list, end).move, 4u);  // tie with entry 2: nearer the end wins
  EXPECT_EQ(end, list + 3);
  EXPECT_EQ(pickMove(list, end).move, 2u);
  EXPECT_EQ(list[1].move, 3u);  // the last entry moved into the gap
  EXPECT_EQ(pickMove(list, end).move, 3u);
  EXPECT_EQ(pickMove(list, end).move, 1u);
  EXPECT_EQ(end, list);
}

TEST_F(Movegen, PromotionsCaptureThenPush) {
  Position* p = load("3r1n1k/4P3/8/8/8/8/8/K7 w - - 0 1");
  EXPECT_EQ(captures(p),
            "e7d8q:85 e7d8r:-1 e7d8b:-2 e7d8n:-3 e7f8q:85 e7f8r:-1 e7f8b:-2 e7f8n:-3 "
            "e7e8q:85 e7e8r:-1 e7e8b:-2 e7e8n:-3");
  MoveEntry list[MAX_MOVES];
  genCaptures(p, list);
  EXPECT_EQ(moveKind(list[0].move), (u32)KIND_PROMOTION_CAPTURE);
  EXPECT_EQ(movePromotion(list[0].move), (u32)QUEEN);
  EXPECT_EQ(moveKind(list[8].move), (u32)KIND_PROMOTION);
  EXPECT_EQ(movePromotion(list[11].move), (u32)KNIGHT);
}

TEST_F(Movegen, CaptureScores) {
  struct Case {
    const char* fen;
    const char* expected;
  } cases[] = {
      {"4k3/8/8/8/8/3q4/4P3/4K3 w - - 0 1", "e2d3:85"},         // pawn takes queen
      {"4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", "e1d2:80"},           // king takes queen
      {"4k3/8/8/8/8/8/1p6/Q3K3 w - - 0 1", "a1b2:17"},          // queen takes pawn
      {"4k3/8/8/8/8/8/8/R2bK3 w - - 0 1", "e1d1:48 a1d1:50"},   // king first, then rook
      {"4k3/8/8/8/8/2n5/8/R3K3 w - - 0 1", ""},                 // nothing to take
  };
  for (const Case& c : cases) EXPECT_EQ(captures(load(c.fen)), c.expected) << c.fen;
}

TEST_F(Movegen, EnPassant) {
  Position* p = load("4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1");
  EXPECT_EQ(captures(p), "c5d6:21 e5d6:21");
  MoveEntry list[MAX_MOVES];
  genCaptures(p, list);
  EXPECT_EQ(list[0].move, makeMoveWord(KIND_EN_PASSANT, C5, D6));
  EXPECT_EQ(captures(load("4k3/8/8/2PpP3/8/8/8/4K3 w - - 0 1")), "");
  // Black to move takes towards its own rank 3 (rank 6 of the record).
  p = load("4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1");
  EXPECT_EQ(captures(p), "d4e3:21");
}

TEST_F(Movegen, CastlingConditions) {
  auto castles = [&](const char* fen, bool unchecked = false) {
    Position* p = unchecked ? loadUnchecked(fen) : load(fen);
    MoveEntry list[MAX_MOVES];
    MoveEntry* end = genQuiets(p, list);
    std::string s;
    for (MoveEntry* e = list; e < end; e++)
      if (e->move == MOVE_CASTLE_LONG) s += "O-O-O ";
      else if (e->move == MOVE_CASTLE_SHORT) s += "O-O ";
    return s;
  };
  EXPECT_EQ(castles("4k3/8/8/8/8/n7/8/R3K2R w KQ - 0 1"), "O-O-O O-O ");   // b1 attacked only
  EXPECT_EQ(castles("3rk3/8/8/8/8/8/8/R3K2R w KQ - 0 1"), "O-O ");         // d1 attacked
  EXPECT_EQ(castles("2r1k3/8/8/8/8/8/8/R3K2R w KQ - 0 1"), "O-O ");        // c1 attacked
  EXPECT_EQ(castles("1r2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1"), "O-O-O O-O ");  // b1 attacked by a rook
  EXPECT_EQ(castles("4k3/8/8/8/8/8/8/RN2K2R w KQ - 0 1"), "O-O ");         // b1 occupied
  EXPECT_EQ(castles("4r1k1/8/8/8/8/8/8/R3K2R w KQ - 0 1"), "");            // in check
  EXPECT_EQ(castles("4k3/8/8/8/8/8/8/R3K2R w Q - 0 1"), "O-O-O ");
  EXPECT_EQ(castles("4k3/8/8/8/8/8/8/R3KB1R w KQ - 0 1"), "O-O-O ");
  EXPECT_EQ(castles("8/8/8/8/8/8/6k1/R3K2R w KQ - 0 1"), "O-O-O ");          // king g2 sees f1, g1
  EXPECT_EQ(castles("8/8/8/8/8/8/7k/R3K2R w KQ - 0 1", true), "O-O-O ");     // king h2 sees g1
  EXPECT_EQ(castles("4k3/8/8/8/8/8/5p2/R3K2R w KQ - 0 1"), "");             // pawn f2 checks
  EXPECT_EQ(castles("4k3/8/8/8/8/8/7p/R3K2R w KQ - 0 1"), "O-O-O ");        // pawn h2 sees g1
  EXPECT_EQ(castles("4k3/8/8/8/8/8/p7/R3K2R w KQ - 0 1"), "O-O-O O-O ");    // pawn a2 sees b1 only
  EXPECT_EQ(castles("4k3/8/8/8/8/8/8/R3K1rR w KQ - 0 1"), "");              // rook g1 checks along rank 1
  EXPECT_EQ(castles("4k3/8/8/8/b7/8/8/R3K2R w KQ - 0 1"), "O-O ");          // bishop a4 sees d1
  EXPECT_EQ(castles("4k3/8/8/8/8/8/8/R3K2R w - - 0 1"), "");
}

TEST_F(Movegen, LegalMovesFilterInGenerationOrder) {
  Position* p = load(KIWIPETE);
  MoveEntry all[MAX_MOVES], legalList[MAX_MOVES];
  MoveEntry* end = genMoves(p, all);
  std::vector<Move> expected;
  for (MoveEntry* e = all; e < end; e++)
    if (!isMoveIllegal(p, e->move)) expected.push_back(e->move);
  MoveEntry* legalEnd = genLegalMoves(p, legalList);
  ASSERT_EQ(legalEnd - legalList, 48);
  for (size_t i = 0; i < expected.size(); i++) EXPECT_EQ(legalList[i].move, expected[i]);
  p = load("R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1");
  EXPECT_EQ(genLegalMoves(p, legalList) - legalList, 218);
}

TEST_F(Movegen, LegalMovesOfMateAndStalemateAreEmpty) {
  MoveEntry list[MAX_MOVES];
  for (const char* fen : {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",  // mated
                          "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"}) {                             // stalemate
    Position* p = load(fen);
    EXPECT_EQ(genLegalMoves(p, list), list) << fen;
  }
}

// A board of queens (no game reaches it) has 267 legal moves; the legal list
// never grows past MAX_MOVES entries.
TEST_F(Movegen, LegalListNeverOverflows) {
  Position* p = loadUnchecked("1QQkQQ1K/Q5Q1/Q6Q/Q2Q3Q/Q6Q/Q6Q/Q6Q/1QQ1QQQ1 w - - 0 1");
  MoveEntry list[MAX_MOVES + 8];
  for (MoveEntry& e : list) e.move = 0xDEADBEEF;
  MoveEntry* end = genLegalMoves(p, list);
  EXPECT_EQ(end - list, MAX_MOVES);
  for (int i = MAX_MOVES; i < MAX_MOVES + 8; i++) EXPECT_EQ(list[i].move, 0xDEADBEEFu);
}

// genMoves builds both lists in one pass; its output is genQuiets' list
// followed by genCaptures' list, scores included.
TEST_F(Movegen, GenMovesIsQuietsThenCapturesOnWalk) {
  long positions = 0;
  for (const char* fen : WALK_FENS) {
    walkTree(load(fen), 2, [&](Position* p) {
      MoveEntry a[MAX_MOVES], b[MAX_MOVES];
      MoveEntry* endA = genMoves(p, a);
      MoveEntry* endQuiets = genQuiets(p, b);
      MoveEntry* endB = genCaptures(p, endQuiets);
      ASSERT_EQ(endA - a, endB - b) << fen;
      for (int i = 0; i < endA - a; i++) {
        ASSERT_EQ(a[i].move, b[i].move) << fen;
        if (b + i >= endQuiets) {
          ASSERT_EQ(a[i].score, b[i].score) << fen;
        }
      }
      positions++;
    });
  }
  EXPECT_GT(positions, 5000);
}

TEST_F(Movegen, EvasionExamples) {
  struct Case {
    const char* fen;
    const char* expected;
  } cases[] = {
      // Double check by rook and knight: king moves only, e2e1 along the rook's line included.
      {"k3r3/8/8/8/8/2n5/4K3/8 w - - 0 1", "e2d1 e2e1 e2f1 e2d2 e2f2 e2d3 e2f3"},
      // Knight check: no interpositions; every capture of the knight, king steps and king captures.
      {"3R4/7k/8/1B6/1N6/Q2n4/2P2n2/4K3 w - - 0 1",
       "e1d1 e1f1 e1d2 e1e2 e1f2:32 a3d3:33 d8d3:34 b5d3:35 b4d3:36 c2d3:37"},
      // Bishop two squares away: the double push onto the block square passes off the diagonal.
      {"7k/8/8/2K5/8/4b3/3P4/8 w - - 0 1", "c5b4 c5c4 c5b5 c5d5 c5b6 c5c6 c5d6 d2d4 d2e3:53"},
      {"7k/8/8/2K5/8/3pb3/3P4/8 w - - 0 1", "c5b4 c5c4 c5b5 c5d5 c5b6 c5c6 c5d6 d2e3:53"},
      // The pawn that has just advanced two squares checks: both en-passant captures.
      {"7k/8/8/2PpP3/4K3/8/8/8 w - d6 0 1", "e4d3 e4e3 e4f3 e4d4 e4f4 e4f5 e4d5:16 c5d6:21 e5d6:21"},
      // En passant that does not resolve the check is written too.
      {"4r2k/8/8/2Pp4/8/8/8/4K3 w - d6 0 1", "e1d1 e1f1 e1d2 e1f2 c5d6:21"},
      // Interpositions by every piece type in type order, then promotions: push first here.
      {"r3K2k/1PN5/2N1B3/6Q1/8/8/8/R2R4 w - - 0 1",
       "e8d7 e8e7 e8f7 e8f8 g5d8 a1a8:66 d1d8 e6c8 c6b8 c6d8 c7a8:68 "
       "b7b8q:85 b7b8r:-1 b7b8b:-2 b7b8n:-3 b7a8q:85 b7a8r:-1 b7a8b:-2 b7a8n:-3"},
  };
  for (const Case& c : cases) EXPECT_EQ(evasions(load(c.fen)), c.expected) << c.fen;

  Position* p = load("k3r3/8/8/8/8/2n5/4K3/8 w - - 0 1");
  EXPECT_EQ(legal(p), "e2f1 e2d2 e2f2 e2d3 e2f3");
  p = load("4r2k/8/8/2Pp4/8/8/8/4K3 w - d6 0 1");
  EXPECT_NE(isMoveIllegal(p, makeMoveWord(KIND_EN_PASSANT, C5, D6)), 0u);
}

TEST_F(Movegen, EvasionHalvesKeepOrder) {
  for (const char* fen : {"3R4/7k/8/1B6/1N6/Q2n4/2P2n2/4K3 w - - 0 1", "7k/8/8/2PpP3/4K3/8/8/8 w - d6 0 1",
                          "k3r3/8/8/8/8/2n5/4K3/8 w - - 0 1"}) {
    Position* p = load(fen);
    u64 checkers = kingAttackers(p);
    MoveEntry all[MAX_MOVES], tactical[MAX_MOVES], quiet[MAX_MOVES];
    MoveEntry* end = genEvasions(p, checkers, all);
    std::string expectTactical, expectQuiet;
    for (MoveEntry* e = all; e < end; e++) {
      bool isQuiet = moveKindClass(moveKind(e->move)) == CLASS_QUIET;
      std::string& s = isQuiet ? expectQuiet : expectTactical;
      if (!s.empty()) s += ' ';
      s += text(p, e->move);
      if (!isQuiet) s += ':' + std::to_string(e->score);
    }
    EXPECT_EQ(listed(p, tactical, genEvasionCaptures(p, checkers, tactical)), expectTactical) << fen;
    EXPECT_EQ(listed(p, quiet, genEvasionQuiets(p, checkers, quiet)), expectQuiet) << fen;
  }
}

// In check, the evasions hold exactly the legal moves of the full generator.
TEST_F(Movegen, EvasionsAreCompleteOnWalk) {
  int positionsInCheck = 0;
  for (const char* fen : WALK_FENS) {
    walkTree(load(fen), 3, [&](Position* p) {
      u64 checkers = kingAttackers(p);
      if (!checkers) return;
      positionsInCheck++;
      MoveEntry all[MAX_MOVES], ev[MAX_MOVES];
      MoveEntry* allEnd = genMoves(p, all);
      MoveEntry* evEnd = genEvasions(p, checkers, ev);
      ASSERT_EQ(legalOf(p, ev, evEnd), legalOf(p, all, allEnd)) << fen;
    });
  }
  EXPECT_GT(positionsInCheck, 1000);
}

TEST_F(Movegen, QuietCheckExamples) {
  struct Case {
    const char* fen;
    const char* expected;
  } cases[] = {
      // Knight in front of the bishop: direct knight checks first, then every other knight move.
      {"8/6k1/8/8/3N4/8/1B6/7K w - - 0 1", "d4f5 d4e6 d4c2 d4e2 d4b3 d4f3 d4b5 d4c6"},
      // A pawn in front of the rook is a candidate although its push gives no check.
      {"4k3/8/8/8/4P3/8/8/K3R3 w - - 0 1", "e4e5"},
      // Short castling whose rook checks along the f-file.
      {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "h1f1 h1h8 e1g1"},
      // Long castling whose rook checks along the d-file.
      {"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", "a1d1 a1a8 e1c1"},
      // No bishop, rook or queen: knight and pawn checks only.
      {"4k3/8/3P4/8/4N3/8/8/4K3 w - - 0 1", "e4f6 d6d7"},
      {"8/8/8/4k3/8/8/3P4/4K3 w - - 0 1", "d2d4"},
      // Queen: direct checks on both kinds of line; the own piece in front discovers.
      {"7k/8/8/8/8/2N5/8/Q3K3 w - - 0 1", "a1a8 c3b1 c3d1 c3a2 c3e2 c3a4 c3e4 c3b5 c3d5"},
      // A bishop on the enemy king's file still makes the pieces between it
      // and the king candidates (bishop e2, knight e5, king e8): no move checks.
      {KIWIPETE, "e5d3 e5c4 e5g4 e5c6"},
  };
  for (const Case& c : cases) EXPECT_EQ(quietChecks(load(c.fen)), c.expected) << c.fen;

  // e4e5 is listed but gives no check.
  Position* p = load("4k3/8/8/8/4P3/8/8/K3R3 w - - 0 1");
  EXPECT_EQ(kingAttackers(makeMove(p, makeMoveWord(PAWN, E4, E5))), 0u);
}

// Quiet checks are quiet, pseudo-legal moves of the position, and no knight
// or pawn check is missing.
TEST_F(Movegen, QuietChecksAreQuietMovesOnWalk) {
  long listedMoves = 0;
  for (const char* fen : WALK_FENS) {
    walkTree(load(fen), 2, [&](Position* p) {
      if (kingAttackers(p)) return;
      MoveEntry quiet[MAX_MOVES], checks[MAX_MOVES];
      MoveEntry* quietEnd = genQuiets(p, quiet);
      MoveEntry* checksEnd = genQuietChecks(p, checks);
      for (MoveEntry* c = checks; c < checksEnd; c++) {
        bool found = false;
        for (MoveEntry* q = quiet; q < quietEnd; q++) found |= q->move == c->move;
        ASSERT_TRUE(found) << fen << " " << text(p, c->move);
        listedMoves++;
      }
      // Every legal quiet move that gives check with a knight or pawn is listed.
      for (MoveEntry* q = quiet; q < quietEnd; q++) {
        u32 kind = moveKind(q->move);
        if ((kind != PAWN && kind != KNIGHT) || isMoveIllegal(p, q->move)) continue;
        if (!kingAttackers(makeMove(p, q->move))) continue;
        bool found = false;
        for (MoveEntry* c = checks; c < checksEnd; c++) found |= c->move == q->move;
        ASSERT_TRUE(found) << fen << " " << text(p, q->move);
      }
    });
  }
  EXPECT_GT(listedMoves, 1000);
}

}  // namespace
