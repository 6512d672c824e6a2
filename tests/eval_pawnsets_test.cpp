#include <gtest/gtest.h>

#include <initializer_list>

#include "eval/pawnsets.h"

namespace {

u64 squares(std::initializer_list<int> list) {
  u64 b = 0;
  for (int s : list) b |= 1ULL << s;
  return b;
}

TEST(PawnSetsTest, SafeSquaresWeighDefendersAgainstAttackers) {
  EXPECT_EQ(pawnSafeSquares(0, 0), ~0ULL);
  // Own e4 against enemy d6: e5 and c5 are attacked and not defended.
  EXPECT_EQ(pawnSafeSquares(squares({E4}), squares({D6})), ~squares({E5, C5}));
  // e5 attacked twice: two defenders keep it safe, one does not.
  EXPECT_TRUE(pawnSafeSquares(squares({D4, F4}), squares({D6, F6})) & squares({E5}));
  EXPECT_FALSE(pawnSafeSquares(squares({D4}), squares({D6, F6})) & squares({E5}));
  // One attacker, one defender: safe.
  EXPECT_TRUE(pawnSafeSquares(squares({D4}), squares({D6})) & squares({E5}));
}

TEST(PawnSetsTest, Rank5Candidates) {
  // e5 backed by d5 against d7: the push to e6 is covered as often as attacked.
  EXPECT_EQ(rank5CandidatePawns(squares({D5, E5}), squares({D7})), squares({E5}));
  // Without the defender the square ahead is lost.
  EXPECT_EQ(rank5CandidatePawns(squares({E5}), squares({D7})), 0u);
  // An enemy pawn two squares ahead blocks it.
  EXPECT_EQ(rank5CandidatePawns(squares({D5, E5}), squares({D7, E7})), 0u);
  // Only rank 5 counts.
  EXPECT_EQ(rank5CandidatePawns(squares({D4, E4}), squares({D6})), 0u);
}

TEST(PawnSetsTest, ClampInt16) {
  EXPECT_EQ(clampInt16(5, 0, 3), 3);
  EXPECT_EQ(clampInt16(-5, 0, 3), 0);
  EXPECT_EQ(clampInt16(2, 0, 3), 2);
  EXPECT_EQ(clampInt16(-32768, -100, 100), -100);
  EXPECT_EQ(clampInt16(50, 100, 10), 10);  // raised, then lowered
}

}  // namespace
