#include <cstring>

#include "board/bitboard.h"
#include "board/position.h"
#include "eval/evalcache.h"
#include "eval/evalinternal.h"
#include "eval/evalmasks.h"
#include "eval/evalparams.h"
#include "tests/eval_fixture.h"

namespace {

using namespace evalterms;

class EvalTest : public EvalFixture {
 protected:
  int phaseOf(const std::string& fen) { return gamePhase(viewOf(load(fen))); }

  // Change of the side to move's own piece (pawn) totals, before any
  // blending, when the named parameters go from 0 to `value`.
  template <typename Pass>
  Totals passDelta(Pass pass, const BoardView& v, std::initializer_list<const char*> names, i32 value) {
    for (const char* n : names) setParam(n, value);
    Totals with;
    pass(v, with);
    for (const char* n : names) setParam(n, 0);
    Totals without;
    pass(v, without);
    Totals d;
    d.add(with.mg - without.mg, with.eg - without.eg);
    return d;
  }
  Totals pieceDelta(const std::string& fen, std::initializer_list<const char*> names, i32 value) {
    return passDelta([](const BoardView& v, Totals& t) { pieceTerms(v, t); }, viewOf(load(fen)), names, value);
  }
  Totals pawnDelta(const std::string& fen, std::initializer_list<const char*> names, i32 value) {
    return passDelta(pawnTerms, viewOf(load(fen)), names, value);
  }
};

#define EXPECT_TOTALS(t, expectedMg, expectedEg) \
  do {                                           \
    Totals t_ = (t);                             \
    EXPECT_EQ(t_.mg, expectedMg);                \
    EXPECT_EQ(t_.eg, expectedEg);                \
  } while (0)

struct ExactCase {
  const char* fen;
  int score;
};

TEST_F(EvalTest, ExactScores) {
  const ExactCase cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 83},
      {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", -83},
      {"4k3/8/8/8/8/8/PPPPPPPP/4K3 w - - 0 1", 878},
      {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", 1188},
      {"4k3/8/8/8/8/8/8/3QK3 b - - 0 1", -1188},
      {"6k1/8/8/8/8/8/P7/6KR w - - 0 1", 680},
      // Symmetric, yet the end-game penalties truncate on the running total.
      {"4k3/3pp3/8/8/8/8/3PP3/4K3 w - - 0 1", 1},
      {START_FEN, 0},
  };
  for (const ExactCase& c : cases) EXPECT_EQ(score(c.fen), c.score) << c.fen;
}

TEST_F(EvalTest, PhaseCountsMinorsRooksQueens) {
  EXPECT_EQ(phaseOf(START_FEN), 64);
  EXPECT_EQ(phaseOf("4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1"), 0);
  EXPECT_EQ(phaseOf("4k3/8/8/8/8/8/8/2B1KN2 w - - 0 1"), 6);
  EXPECT_EQ(phaseOf("3qk3/8/8/8/8/8/8/3RK3 w - - 0 1"), 15);
}

TEST_F(EvalTest, PhaseIsCappedAndTakenModulo256) {
  BoardView v{};
  v.queens = 0x7F;  // 70
  EXPECT_EQ(gamePhase(v), 64);
  // 26 queens (260) and a knight pair (6): (260 + 6) mod 256 = 10.
  v.queens = (1ULL << 26) - 1;
  v.knights = 3ULL << 40;
  EXPECT_EQ(gamePhase(v), 10);
}

TEST_F(EvalTest, TaperTruncatesTowardZero) {
  EXPECT_EQ(taper(-65, 0, 1), -1);
  EXPECT_EQ(taper(65, 0, 1), 1);
  EXPECT_EQ(taper(100, 50, 64), 100);
  EXPECT_EQ(taper(100, 50, 0), 50);
  EXPECT_EQ(taper(-32768, -32768, 32), -32768);
}

TEST_F(EvalTest, KingSafetyTerm) {
  EXPECT_EQ(kingSafety(200, 0, 0), 0);  // phase 0: nothing whatever the units
  EXPECT_EQ(kingSafety(99, 0, 64), 500);
  EXPECT_EQ(kingSafety(255, 0, 64), 500);  // above 99: the last entry
  EXPECT_EQ(kingSafety(47, 46, 64), 330 - 334);
  EXPECT_EQ(kingSafety(0, 100, 63), -500 * 63 / 64);
}

TEST_F(EvalTest, KingsAndPawnsOnlyHaveNoKingSafety) {
  const std::string fen = "4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1";
  int before = score(fen);
  for (int i = 0; i < 100; i++) tuneParams[643 + i].value = 300 * i;
  applyEvalParams();
  EXPECT_EQ(score(fen), before);
}

TEST_F(EvalTest, PawnTermsOfEightPawnsOnTheSecondRank) {
  // Blocked by the enemy pawns: only the structure penalties remain.
  Totals t;
  pawnTerms(viewOf(load("4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1")), t);
  EXPECT_EQ(t.mg, -5);  // Dispersion |3 - 8| = 5, Distortion 0
  EXPECT_EQ(t.eg, -7);  // trunc(-7.5)
}

TEST_F(EvalTest, EndGamePenaltiesTruncateTheRunningTotal) {
  // One pawn on e2: Dispersion 2, Distortion 4 (e1, e2 against f1, f2).
  Totals t;
  t.eg = 1;
  setParam("PT_PawnPassedEg[B]", 0);
  pawnTerms(viewOf(load("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1")), t);
  EXPECT_EQ(t.eg, 1 - 3 - 6);
  // Two pawns d2 e2: trunc(10 - 1.5) = 8, then 8 - 6 = 2.
  Totals u;
  u.eg = 10;
  pawnTerms(viewOf(load("4k3/3pp3/8/8/8/8/3PP3/4K3 w - - 0 1")), u);
  EXPECT_EQ(u.eg, 2);
  EXPECT_EQ(u.mg, -5);
}

TEST_F(EvalTest, PawnlessSideHasNoPawnTerms) {
  Totals t;
  t.mg = 12;
  t.eg = -3;
  pawnTerms(viewOf(load("4k3/pppppppp/8/8/8/8/8/4K3 w - - 0 1")), t);
  EXPECT_EQ(t.mg, 12);
  EXPECT_EQ(t.eg, -3);
}

TEST_F(EvalTest, PassedPawns) {
  // A pawn on rank 7 is passed even beside an enemy pawn.
  EXPECT_TOTALS(pawnDelta("4k3/Pp6/8/8/8/8/8/4K3 w - - 0 1", {"PT_PawnPassedMg[G]"}, 40), 40, 0);
  // On rank 6 with an enemy pawn ahead on a neighbouring file it is not.
  EXPECT_TOTALS(pawnDelta("4k3/1p6/P7/8/8/8/8/4K3 w - - 0 1", {"PT_PawnPassedMg[F]"}, 40), 0, 0);
  // An enemy pawn beside or behind does not stop it; each passed pawn counts.
  EXPECT_TOTALS(pawnDelta("4k3/8/8/1pP5/8/8/7P/4K3 w - - 0 1", {"PT_PawnPassedMg[E]", "PT_PawnPassedMg[B]"}, 7),
                14, 0);
}

TEST_F(EvalTest, KingShieldMasks) {
  auto bits = [](std::initializer_list<int> squares) {
    u64 b = 0;
    for (int s : squares) b |= 1ULL << s;
    return b;
  };
  EXPECT_EQ(shieldNear[C1], bits({A2, B2, C2}));
  EXPECT_EQ(shieldFar[C1], bits({A3, B3, C3}));
  EXPECT_EQ(shieldNear[D1], 0u);
  EXPECT_EQ(shieldNear[E1], 0u);
  EXPECT_EQ(shieldFar[E1], 0u);
  EXPECT_EQ(shieldNear[F1], bits({F2, G2, H2}));
  EXPECT_EQ(shieldNear[H1], bits({G2, H2}));
  EXPECT_EQ(shieldFar[A1], bits({A3, B3}));
  EXPECT_EQ(shieldNear[E4], bits({D5, E5, F5}));
  EXPECT_EQ(shieldFar[E6], bits({D8, E8, F8}));
  EXPECT_EQ(shieldFar[E7], 0u);
  EXPECT_EQ(shieldNear[E8], 0u);
  EXPECT_EQ(passedPawnMask[E2], bits({D3, E3, F3, D4, E4, F4, D5, E5, F5, D6, E6, F6, D7, E7, F7}));
  EXPECT_EQ(passedPawnMask[A6], bits({A7, B7}));
  EXPECT_EQ(passedPawnMask[A7], 0u);
  EXPECT_EQ(kingZoneMask[A8], bits({A6, B6, A7, B7, A8, B8}));
  EXPECT_EQ(popCount(kingZoneMask[E8]), 9);
  EXPECT_EQ(popCount(kingZoneMask[E4]), 9);
  EXPECT_EQ(kingZoneMask[H1], bits({G1, H1, G2, H2}));
  EXPECT_EQ(diagonalA1H8[C1], bits({D2, E3, F4, G5, H6}));
  EXPECT_EQ(diagonalA8H1[C1], bits({B2, A3}));
  EXPECT_EQ(kingDistance[A1][H8], 7);
  EXPECT_EQ(kingDistance[E4][F6], 2);
}

TEST_F(EvalTest, KingShieldCountsNearAndFarPawns) {
  // King c1 with pawns a2 c2 (near) and b3 (far).
  const std::string fen = "4k3/8/8/8/8/1P6/P1P5/2K5 w - - 0 1";
  setParam("PT_KingShield[1]", 0);
  EXPECT_TOTALS(pawnDelta(fen, {"PT_KingShield[0]"}, 10), 20, 0);
  setParam("PT_KingShield[0]", 0);
  EXPECT_TOTALS(pawnDelta(fen, {"PT_KingShield[1]"}, 10), 10, 0);
  // A king on d1 or e1 gets nothing.
  EXPECT_TOTALS(pawnDelta("4k3/8/8/8/8/2PPP3/2PPP3/3K4 w - - 0 1", {"PT_KingShield[0]", "PT_KingShield[1]"}, 10), 0,
                0);
  EXPECT_TOTALS(pawnDelta("4k3/8/8/8/8/8/3PPP2/4K3 w - - 0 1", {"PT_KingShield[0]", "PT_KingShield[1]"}, 10), 0, 0);
}

TEST_F(EvalTest, ShelterUnitsByFile) {
  const struct {
    const char* fen;
    int units;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/6K1 w - - 0 1", 4 + 5 + 6},     // no pawns: the table, 15
      {"4k3/8/8/8/8/8/8/K7 w - - 0 1", 6 + 5 + 4},      // a1 sheltered by files a-c
      {"4k3/8/8/8/8/8/8/7K w - - 0 1", 4 + 5 + 6},      // h1 by files f-h
      {"4k3/8/8/8/8/8/8/3K4 w - - 0 1", 4 + 4 + 4},     // d1 by files c-e
      {"4k3/8/8/8/8/8/5PPP/6K1 w - - 0 1", 3 + 4 + 5},  // own pawns only
      // Enemy pawns: the lowest on the file decides (g3 -> rank index 2: 3; h7 -> 0).
      {"4k3/7p/8/8/8/6p1/5P2/6K1 w - - 0 1", 3 + 3 + 0},
      {"4k3/6p1/8/8/8/6P1/8/6K1 w - - 0 1", 4 + 0 + 6},
  };
  for (const auto& c : cases) EXPECT_EQ(shelterUnits(viewOf(load(c.fen))), c.units) << c.fen;
  // From Black's side: a king on h8 is sheltered by files f-h.
  EXPECT_EQ(shelterUnits(mirrored(viewOf(load("7k/8/8/8/8/8/8/K7 w - - 0 1")))), 15);
}

TEST_F(EvalTest, TrappedKnightCountsEveryVisitThatSeesTheCorner) {
  const std::initializer_list<const char*> trapped = {"P_TrappedKnightMg", "P_TrappedKnightEg"};
  // c3 is visited first and already sees a8 among the knights left.
  EXPECT_TOTALS(pieceDelta("N3k3/p7/8/8/8/2N5/8/4K3 w - - 0 1", trapped, 15), -30, -30);
  EXPECT_TOTALS(pieceDelta("N3k3/p7/8/8/8/8/8/4K3 w - - 0 1", trapped, 15), -15, -15);
  EXPECT_TOTALS(pieceDelta("N3k3/2p5/8/8/8/8/8/4K3 w - - 0 1", trapped, 15), -15, -15);
  EXPECT_TOTALS(pieceDelta("N3k3/8/8/8/8/8/8/4K3 w - - 0 1", trapped, 15), 0, 0);
  EXPECT_TOTALS(pieceDelta("4k3/7N/7p/8/8/8/8/4K3 w - - 0 1", trapped, 15), -15, -15);
  EXPECT_TOTALS(pieceDelta("4k2N/5p2/8/8/8/8/8/4K3 w - - 0 1", trapped, 15), -15, -15);
  // The a7 test also fires on an enemy pawn on h8 (no FEN holds one).
  BoardView v{};
  v.own = 1ULL << A7 | 1ULL << E1;
  v.knights = 1ULL << A7;
  v.pawns = 1ULL << H8;
  v.kings = 1ULL << E1 | 1ULL << E8;
  v.occ = v.knights | v.pawns | v.kings;
  EXPECT_TOTALS(passDelta([](const BoardView& b, Totals& t) { pieceTerms(b, t); }, v, trapped, 15), -15, -15);
}

TEST_F(EvalTest, FianchettoSeenFromEveryBishopVisit) {
  const std::initializer_list<const char*> names = {"P_BishopFianchettoMg", "P_BishopFianchettoEg"};
  EXPECT_TOTALS(pieceDelta("4k3/8/8/8/8/8/5PB1/2B3K1 w - - 0 1", names, 7), 14, 14);
  EXPECT_TOTALS(pieceDelta("4k3/8/8/8/8/8/6B1/2B3K1 w - - 0 1", names, 7), 0, 0);
  EXPECT_TOTALS(pieceDelta("4k3/8/8/8/8/1P6/1B6/4K3 w - - 0 1", names, 7), 7, 7);
}

TEST_F(EvalTest, BishopPairNeedsExactlyOneOnThePairSquares) {
  const std::initializer_list<const char*> names = {"P_BishopPairMg", "P_BishopPairEg"};
  const struct {
    const char* fen;
    int bonus;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", 9},  // c1 and f1: one on the pair squares
      {"4k3/8/8/8/8/8/8/B1B1K3 w - - 0 1", 0},  // a1 and c1: none
      {"4k3/8/8/8/8/8/8/1BBBK3 w - - 0 1", 0},  // b1 c1 d1: two of three
      {"4k3/8/8/8/8/8/8/B1BBK3 w - - 0 1", 9},  // a1 c1 d1: one of three
      {"4k3/8/8/8/8/8/8/3BK3 w - - 0 1", 0},    // a single bishop
  };
  for (const auto& c : cases) EXPECT_TOTALS(pieceDelta(c.fen, names, 9), c.bonus, c.bonus);
}

TEST_F(EvalTest, BigOpenDiagonal) {
  const std::initializer_list<const char*> names = {"P_BishopBigOpenDiagMg", "P_BishopBigOpenDiagEg"};
  EXPECT_TOTALS(pieceDelta("4k3/8/8/8/8/8/8/B3K3 w - - 0 1", names, 6), 6, 6);
  // A pawn on rank 7 is ignored, one below it is not.
  EXPECT_TOTALS(pieceDelta("4k3/6p1/8/8/8/8/8/B3K3 w - - 0 1", names, 6), 6, 6);
  EXPECT_TOTALS(pieceDelta("4k3/8/5p2/8/8/8/8/B3K3 w - - 0 1", names, 6), 0, 0);
  // Off the long diagonals, but a bishop still to be visited stands on one.
  EXPECT_TOTALS(pieceDelta("4k3/8/8/8/8/8/8/1B2K2B w - - 0 1", names, 6), 12, 12);
}

TEST_F(EvalTest, TrappedBishopOnlyFirstCaseCounts) {
  const std::initializer_list<const char*> names = {"P_TrappedBishopMg", "P_TrappedBishopEg"};
  EXPECT_TOTALS(pieceDelta("4k3/B7/1p6/8/8/8/8/4K3 w - - 0 1", names, 20), -20, -20);
  EXPECT_TOTALS(pieceDelta("4k3/7B/6p1/8/8/8/8/4K3 w - - 0 1", names, 20), -20, -20);
  EXPECT_TOTALS(pieceDelta("4k3/B6B/1p4p1/8/8/8/8/4K3 w - - 0 1", names, 20), -40, -40);
  // Blocked f1 bishop: middle game only.
  EXPECT_TOTALS(pieceDelta("4k3/8/8/8/8/4n3/4P3/4KB2 w - - 0 1", names, 20), -20, 0);
  EXPECT_TOTALS(pieceDelta("4k3/8/8/8/8/3p4/3P4/2B1K3 w - - 0 1", names, 20), -20, 0);
  // At the f1 visit the a7 case (R holds a7) comes first; the blocked f1
  // case is not looked at.
  EXPECT_TOTALS(pieceDelta("4k3/B7/1p6/8/8/4n3/4P3/4KB2 w - - 0 1", names, 20), -40, -40);
}

TEST_F(EvalTest, RookFileAndTrappedRookNeedPawnsOnTheBoard) {
  EXPECT_TOTALS(pieceDelta("4k3/8/8/8/8/8/8/6KR w - - 0 1", {"P_RookOpenFile", "P_RookSemiOpenFile"}, 64), 0, 0);
  EXPECT_TOTALS(pieceDelta("4k3/8/8/8/8/8/8/6KR w - - 0 1", {"P_TrappedRookMg"}, 64), 0, 0);
  // One pawn anywhere: the rook on h1 is trapped by the king on g1 and
  // stands on an open file.
  const std::string fen = "4k3/8/8/8/8/8/P7/6KR w - - 0 1";
  EXPECT_TOTALS(pieceDelta(fen, {"P_TrappedRookMg"}, 22), -22, 0);
  EXPECT_TOTALS(pieceDelta(fen, {"P_RookOpenFile"}, 26), 26, 0);
  EXPECT_TOTALS(pieceDelta(fen, {"P_RookSemiOpenFile"}, 13), 0, 0);
  EXPECT_TOTALS(pieceDelta("4k3/7p/8/8/8/8/P7/6KR w - - 0 1", {"P_RookSemiOpenFile"}, 13), 13, 0);
  EXPECT_TOTALS(pieceDelta("4k3/7p/8/8/8/8/P6P/6KR w - - 0 1", {"P_RookSemiOpenFile", "P_RookOpenFile"}, 13), 0, 0);
  EXPECT_TOTALS(pieceDelta("4k3/8/8/8/8/8/P7/RK6 w - - 0 1", {"P_TrappedRookMg"}, 22), -22, 0);
  EXPECT_TOTALS(pieceDelta("4k3/8/8/8/8/8/P7/R3K3 w - - 0 1", {"P_TrappedRookMg"}, 22), 0, 0);
}

TEST_F(EvalTest, QueenTropismIsTenMinusDistance) {
  for (TuneParam& p : tuneParams)
    if (!std::strncmp(p.name, "PT_QueenMobility", 16)) p.value = 0;
  applyEvalParams();
  Totals t;
  pieceTerms(viewOf(load("4k3/8/3Q4/8/8/8/8/4K3 w - - 0 1")), t);
  EXPECT_TOTALS(t, 10 - 2, 10 - 2);
  Totals next;
  pieceTerms(viewOf(load("4k3/4Q3/8/8/8/8/8/4K3 b - - 0 1")), next);
  EXPECT_TOTALS(next, 0, 0);  // Black to move: the white queen is not "own"
  Totals adjacent;
  pieceTerms(mirrored(viewOf(load("4k3/4Q3/8/8/8/8/8/4K3 b - - 0 1"))), adjacent);
  EXPECT_TOTALS(adjacent, 9, 9);
}

TEST_F(EvalTest, MobilityCountsSafeSquares) {
  // Knight on d4: of its 8 targets the pawns on b7 and f7 cover c6 and e6.
  const std::string fen = "4k3/1p3p2/8/8/3N4/8/8/4K3 w - - 0 1";
  for (TuneParam& p : tuneParams)
    if (!std::strncmp(p.name, "PT_KnightMobility", 17)) p.value = 0;
  setParam("PT_KnightMobilityMg[6]", 50);
  Totals t;
  pieceTerms(viewOf(load(fen)), t);
  EXPECT_TOTALS(t, 50, 0);
}

TEST_F(EvalTest, AttackUnitsStayEightBitIncludingShelter) {
  // White queen d1 attacks d6, d7 and d8 of the black king's zone (3 squares);
  // the open files d-f around e8 add 12, the white king's files f-h give
  // Black 15. With PT_KingSafety[i] = 100 i the king-safety term reveals the
  // counters: (100 (U0 - U1) * 10) / 64 at phase 10.
  const std::string fen = "4k3/8/8/8/8/8/8/3Q2K1 w - - 0 1";
  auto kingSafetyTerm = [&](i32 queenWeight) {
    setParam("PT_AttackWeight[QUEEN]", queenWeight);
    for (int i = 0; i < 100; i++) tuneParams[643 + i].value = 100 * i;
    applyEvalParams();
    int with = score(fen);
    for (int i = 0; i < 100; i++) tuneParams[643 + i].value = 0;
    applyEvalParams();
    return with - score(fen);
  };
  EXPECT_EQ(kingSafetyTerm(5), 100 * (15 + 12 - 15) * 10 / 64);
  // 3 x 83 = 249 fits; adding the shelter's 12 wraps to 5.
  EXPECT_EQ(kingSafetyTerm(83), 100 * (5 - 15) * 10 / 64);
  // 3 x 86 = 258 wraps to 2 before the shelter's 12 is added.
  EXPECT_EQ(kingSafetyTerm(86), 100 * (14 - 15) * 10 / 64);
  // The weight is read as its low 8 bits.
  EXPECT_EQ(kingSafetyTerm(83 + 256), kingSafetyTerm(83));
}

TEST_F(EvalTest, ParametersAreReadAsSixteenBitValues) {
  const std::string trappedRook = "4k3/8/8/8/8/8/P7/6KR w - - 0 1";
  int normal = score(trappedRook);
  setParam("P_TrappedRookMg", 65558);
  EXPECT_EQ(score(trappedRook), normal);
  setParam("P_TrappedRookMg", 2000);
  EXPECT_NE(score(trappedRook), normal);

  const std::string rookAttack = "4k3/8/8/8/8/8/8/3RK3 w - - 0 1";
  setParam("PT_AttackWeight[ROOK]", 3);
  int weightThree = score(rookAttack);
  setParam("PT_AttackWeight[ROOK]", 259);
  EXPECT_EQ(score(rookAttack), weightThree);
  setParam("PT_AttackWeight[ROOK]", 40);
  EXPECT_NE(score(rookAttack), weightThree);
}

TEST_F(EvalTest, UnreadParametersChangeNothing) {
  const std::string fen = "r1bqk2r/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP3PPP/R1BQKB1R w KQkq - 0 1";
  int before = score(fen);
  const char* unread[] = {"P_SideToMove", "P_Castling", "P_KingSupportEg", "P_KnightOutpostMg", "P_Rook7th",
                          "PT_KnightDelta[3]", "PT_RookDelta[0]", "PT_PawnIsolatedMg[C]", "PT_PawnDoubledEg[A]",
                          "PT_BackwardPawnMg[B]", "P_ColorWeaknessMg", "P_oQueenRookFile"};
  for (const char* n : unread) setParam(n, 999);
  EXPECT_EQ(score(fen), before);
}

TEST_F(EvalTest, CacheHitIsReturnedWithoutLookingAtThePosition) {
  allocHashEval(thread.get(), 1024, 0, 0, 0);
  Position* p = load("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
  EXPECT_EQ(evaluate(thread.get()), 83);
  storeHashEval(thread.get(), 1234);
  EXPECT_EQ(evaluate(thread.get()), 1234);
  // The cache is keyed by hashKey only.
  p->typeBit0 = 0;
  EXPECT_EQ(evaluate(thread.get()), 1234);
  freeHashEval(thread.get());
}

TEST_F(EvalTest, EvaluationLeavesTheRecordUntouched) {
  Position* p = load("r1bqk2r/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP3PPP/R1BQKB1R b KQkq - 3 9");
  Position before = *p;
  evaluate(thread.get());
  EXPECT_EQ(std::memcmp(&before, p, sizeof(Position)), 0);
}

TEST_F(EvalTest, MissingKingIsCaughtInDebugAndHarmlessInRelease) {
  // The FEN reader refuses such records; evaluate never indexes a table with
  // the lowest bit of an empty set.
  EXPECT_DEBUG_DEATH(EXPECT_EQ(kingSquare(0), 0), "");
  Position p = *load("4k3/8/8/8/8/8/PPPPPPPP/R3K3 w - - 0 1");
  p.typeBit1 &= ~(1ULL << E1);
  p.typeBit2 &= ~(1ULL << E1);
  p.us &= ~(1ULL << E1);
  EXPECT_DEBUG_DEATH(evaluateNoCache(&p), "");
}

}  // namespace
