// Killers, counter moves and history: updates, wrap-around and the quiet
// ordering keys.
#include <gtest/gtest.h>

#include <cstring>

#include "search/ordering.h"
#include "search/thread.h"

namespace {

// The second and third arguments are the from and to squares, which the tests below use as history
// and counter-move indices: E2E4 runs from 12 to 28.
const Move E2E4 = makeMoveWord(1, 12, 28);
const Move G1F3 = makeMoveWord(2, 6, 21);
const Move B1C3 = makeMoveWord(2, 1, 18);
const Move D2D4 = makeMoveWord(1, 11, 27);
const Move F1C4 = makeMoveWord(3, 5, 26);

class OrderingTest : public ::testing::Test {
 protected:
  // One static ThreadData is shared by every test, so SetUp has to reset everything the tests
  // touch.
  static ThreadData& t() {
    static ThreadData record;
    return record;
  }
  void SetUp() override {
    ThreadData& r = t();
    clearKillers(&r);
    clearCounterMoves(&r);
    clearHistory(&r);
    // Only two stack slots are zeroed: slot 0 holds the previous move that counter moves are keyed
    // by, and slot 1 is the current position, with black to move.
    memset(r.positionStack, 0, 2 * sizeof(Position));
    r.positionStack[0].move = E2E4;  // the move that led to slot 1
    r.positionStack[1].side = BLACK;
    r.currentPosition = &r.positionStack[1];
  }
};

// Adding the move already in slot 0 changes nothing, while adding the slot 1 move swaps the two
// slots; other plies stay empty.
TEST_F(OrderingTest, KillerAlreadyFirstChangesNothingSecondSwaps) {
  updateKillers(&t(), 3, G1F3);
  updateKillers(&t(), 3, B1C3);
  EXPECT_EQ(t().killers[3][0], B1C3);
  EXPECT_EQ(t().killers[3][1], G1F3);
  updateKillers(&t(), 3, B1C3);
  EXPECT_EQ(t().killers[3][0], B1C3);
  EXPECT_EQ(t().killers[3][1], G1F3);
  updateKillers(&t(), 3, G1F3);
  EXPECT_EQ(t().killers[3][0], G1F3);
  EXPECT_EQ(t().killers[3][1], B1C3);
  EXPECT_EQ(t().killers[2][0], 0u);
}

// Counter moves are keyed by the side to move and the previous move's from and to squares; a zero
// previous move stores nothing, not even under squares 0 and 0.
TEST_F(OrderingTest, CounterMoveIsKeptPerPreviousMoveAndSkippedAfterNullMove) {
  updateCounterMove(&t(), G1F3);
  EXPECT_EQ(t().counterMoves[BLACK][12][28], G1F3);
  t().positionStack[0].move = 0;
  updateCounterMove(&t(), B1C3);
  EXPECT_EQ(t().counterMoves[BLACK][0][0], 0u);
  EXPECT_EQ(t().counterMoves[BLACK][12][28], G1F3);
}

// History is u16 and grows by depth squared: 3 adds 9 and 255 adds 65025, so two such updates wrap
// to (9 + 130050) mod 65536 = 64523, and ageing shifts right by three, giving 8065.
TEST_F(OrderingTest, HistoryGrowsByDepthSquaredAndWraps) {
  updateHistory(&t(), 3, G1F3);
  EXPECT_EQ(t().history[BLACK][6][21], 9);
  updateHistory(&t(), 255, G1F3);
  EXPECT_EQ(t().history[BLACK][6][21], (u16)(9 + 65025));
  updateHistory(&t(), 255, G1F3);
  EXPECT_EQ(t().history[BLACK][6][21], (u16)(9 + 2 * 65025));
  ageHistory(&t());
  EXPECT_EQ(t().history[BLACK][6][21], (u16)(9 + 2 * 65025) >> 3);
}

// Expected keys are 25000 for killer slot 0, 24000 for slot 1, 23000 for the counter move, and
// otherwise history read as i16, so 40000 becomes 40000 - 65536 = -25536.
TEST_F(OrderingTest, QuietKeysFollowKillersCounterThenHistory) {
  ThreadData& r = t();
  r.killers[4][0] = G1F3;
  r.killers[4][1] = B1C3;
  r.counterMoves[BLACK][12][28] = G1F3;  // both a killer and the counter move
  // An existing counter move is overwritten.
  updateCounterMove(&r, D2D4);
  EXPECT_EQ(r.counterMoves[BLACK][12][28], D2D4);
  r.counterMoves[BLACK][12][28] = B1C3;
  r.history[BLACK][5][26] = 40000;  // above 32767: a negative key
  r.history[BLACK][12][28] = 300;
  MoveEntry list[5] = {{E2E4, 7}, {G1F3, 7}, {B1C3, 7}, {F1C4, 7}, {D2D4, 7}};
  // The range is passed last entry first and includes both ends.
  scoreQuietMoves(&r, 4, &list[4], &list[0]);
  EXPECT_EQ(list[0].score, 300);  // the first entry is scored too
  EXPECT_EQ(list[1].score, 25000);
  EXPECT_EQ(list[2].score, 24000);  // killer beats counter move
  EXPECT_EQ(list[3].score, (i16)(u16)40000);
  // D2D4 is neither killer nor counter move here and has no history.
  EXPECT_EQ(list[4].score, 0);
  r.counterMoves[BLACK][12][28] = D2D4;
  scoreQuietMoves(&r, 4, &list[4], &list[0]);
  EXPECT_EQ(list[4].score, 23000);
}

TEST_F(OrderingTest, ListHelpersBringKillerAndCounterToTheEnd) {
  ThreadData& r = t();
  r.killers[2][1] = B1C3;
  r.counterMoves[BLACK][12][28] = D2D4;
  MoveEntry list[4] = {{E2E4, 0}, {B1C3, 0}, {D2D4, 0}, {F1C4, 0}};
  EXPECT_EQ(killerToFront(&r, 2, &list[3], &list[0]), 1);
  EXPECT_EQ(list[3].move, D2D4);  // nearest the end: the counter move
  // Ply 5 has no killers, yet the call still reports a match.
  EXPECT_EQ(killerToFront(&r, 5, &list[3], &list[0]), 1);  // last is the counter move
  MoveEntry list2[3] = {{D2D4, 0}, {E2E4, 0}, {F1C4, 0}};
  EXPECT_EQ(counterMoveToFront(&r, &list2[2], &list2[0]), 0);  // first entry not examined
  MoveEntry list3[3] = {{E2E4, 0}, {D2D4, 0}, {F1C4, 0}};
  EXPECT_EQ(counterMoveToFront(&r, &list3[2], &list3[0]), 1);
  EXPECT_EQ(list3[2].move, D2D4);
  // After a null previous move there is no counter move to look for.
  r.positionStack[0].move = 0;
  EXPECT_EQ(counterMoveToFront(&r, &list3[2], &list3[0]), 0);

  r.history[BLACK][5][26] = 10;
  r.history[BLACK][1][18] = 50;
  MoveEntry list4[3] = {{B1C3, 0}, {E2E4, 0}, {F1C4, 0}};
  // B1C3 has history 50, F1C4 10 and E2E4 0, so the highest ends up in the last slot.
  sortByHistory(&r, &list4[2], &list4[0]);
  EXPECT_EQ(list4[2].move, B1C3);
}

}  // namespace
