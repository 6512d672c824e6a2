// Legal move play on the game record, the game-end lines and perft's edges.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/fen.h"
#include "board/play.h"
#include "board/position.h"
#include "search/thread.h"
#include "tests/test_support.h"

namespace {

// Runs checkGameEnd on the main thread's current record, capturing the lines it prints; its return
// value goes to result.
std::string gameEndLines(int* result) {
  testing::internal::CaptureStdout();
  *result = checkGameEnd(&mainThread);
  return testing::internal::GetCapturedStdout();
}

// Refusals cover a square the piece cannot reach, a pinned piece, a move into check, castling
// across an attacked square or without the right, and a promotion without its piece letter. A
// played move moves currentPosition to the next slot and stores the move in the parent. A refused
// move leaves the record byte for byte as it was.
TEST(PlayMoveIfLegal, PlaysOnlyLegalGeneratedMoves) {
  struct Case {
    const char* fen;
    const char* move;
    int played;
  };
  const Case cases[] = {
      {START_FEN, "e2e4", 1},
      {START_FEN, "g1f3", 1},
      {START_FEN, "e2e5", 0},
      {START_FEN, "e1e2", 0},
      {START_FEN, "d1e1", 0},
      {START_FEN, "a3a4", 0},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", "e7e5", 1},
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8", 0},  // promotion without its piece
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8q", 1},
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8n", 1},
      {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "e2c3", 0},  // pinned
      {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1d1", 0},    // into check
      {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1d2", 1},
      {"4k3/8/8/8/8/8/5r2/4K2R w K - 0 1", "e1g1", 0},  // through an attacked square
      {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 1},
      {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", "e1g1", 0},  // no right
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 1},
  };
  for (const Case& c : cases) {
    Position* p = resetGame(c.fen);
    ASSERT_NE(p, nullptr) << c.fen;
    Position before = *p;
    Move m = textToMove(p, c.move);
    EXPECT_EQ(playMoveIfLegal(p, m), c.played) << c.move << " in " << c.fen;
    if (c.played) {
      EXPECT_EQ(mainThread.currentPosition, p + 1);
      EXPECT_EQ(p->move, m);
    } else {
      EXPECT_EQ(mainThread.currentPosition, p);
      EXPECT_EQ(memcmp(p, &before, sizeof before), 0);
    }
  }
}

// With the current record in the last game-record slot, even a legal move is refused and the
// pointer stays put.
TEST(PlayMoveIfLegal, KeepsRoomForASearch) {
  Position* p = resetGame();
  mainThread.positionStack[GAME_RECORD_SLOTS - 1] = *p;
  mainThread.currentPosition = p = &mainThread.positionStack[GAME_RECORD_SLOTS - 1];
  EXPECT_EQ(playMoveIfLegal(p, textToMove(p, "e2e4")), 0);
  EXPECT_EQ(mainThread.currentPosition, p);
  // The same record one slot lower is a move that fits, so it is played.
  --p;
  *p = p[1];
  mainThread.currentPosition = p;
  EXPECT_EQ(playMoveIfLegal(p, textToMove(p, "e2e4")), 1);
}

// Each four-move cycle brings the start position back; its count goes 1, 2, 3 over the rounds.
// Only at count 2, the third occurrence, is a line printed and 1 returned.
TEST(CheckGameEnd, RepetitionIsAnnouncedAtTheThirdOccurrenceOnly) {
  resetGame();
  const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  const char* expected[] = {"", "1/2-1/2 {Draw by repetition}\n", ""};
  for (int round = 0; round < 3; round++) {
    for (const char* text : cycle) {
      Position* p = mainThread.currentPosition;
      ASSERT_EQ(playMoveIfLegal(p, textToMove(p, text)), 1) << text;
    }
    EXPECT_EQ(mainThread.currentPosition->repetition, round + 1);
    int result = -1;
    EXPECT_EQ(gameEndLines(&result), expected[round]);
    EXPECT_EQ(result, round == 1 ? 1 : 0);
  }
}

// Repetition is set by hand. The 50-move draw starts at 100 half moves, not 99, and a count of 2
// adds the repetition line. Count 3 prints nothing. Mates and stalemate print a line but return 0,
// while a draw by rule returns 1 even when a mate or stalemate line follows. The record and the
// pointer are left untouched.
TEST(CheckGameEnd, ResultLines) {
  struct Case {
    const char* fen;
    int repetition;
    const char* lines;
    int result;
  };
  const Case cases[] = {
      {START_FEN, 0, "", 0},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 99 1", 0, "", 0},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 100 1", 0, "1/2-1/2 {Draw by 50 move rule}\n", 1},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 100 1", 2,
       "1/2-1/2 {Draw by repetition}\n1/2-1/2 {Draw by 50 move rule}\n", 1},
      {START_FEN, 3, "", 0},
      {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 0, "1-0 {White mates}\n", 0},
      {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", 0, "0-1 {Black mates}\n", 0},
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 0, "1/2-1/2 {Stalemate}\n", 0},
      {"8/8/8/8/8/5k2/5p2/5K2 w - - 0 1", 0, "1/2-1/2 {Stalemate}\n", 0},
      {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 120 1", 0, "1/2-1/2 {Draw by 50 move rule}\n1-0 {White mates}\n", 1},
      {"8/8/8/8/8/5k2/5p2/5K2 w - - 0 1", 2, "1/2-1/2 {Draw by repetition}\n1/2-1/2 {Stalemate}\n", 1},
  };
  for (const Case& c : cases) {
    Position* p = resetGame(c.fen);
    ASSERT_NE(p, nullptr) << c.fen;
    p->repetition = (u8)c.repetition;
    Position before = *p;
    int result = -1;
    EXPECT_EQ(gameEndLines(&result), c.lines) << c.fen;
    EXPECT_EQ(result, c.result) << c.fen;
    EXPECT_EQ(mainThread.currentPosition, p);
    EXPECT_EQ(memcmp(p, &before, sizeof before), 0);
  }
}

// Depth 0 counts the position itself as 1, and a mated side has no leaves at any depth. The
// pointer is back where it began after each call.
TEST(PerftEdges, DepthZeroMateAndStackRoom) {
  Position* p = resetGame();
  EXPECT_EQ(perft(0), 1u);
  EXPECT_EQ(perft(1), 20u);
  EXPECT_EQ(perft(3), 8902u);
  EXPECT_EQ(mainThread.currentPosition, p);
  resetGame("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
  EXPECT_EQ(perft(0), 1u);
  EXPECT_EQ(perft(1), 0u);
  EXPECT_EQ(perft(4), 0u);
  // A tree that would climb past the last slot counts nothing.
  p = resetGame();
  // From three slots below the top, depth 3 fits but depth 4 counts 0. The pointer is set back to
  // slot 0 afterwards.
  mainThread.positionStack[POSITION_STACK_SIZE - 3] = *p;
  mainThread.currentPosition = &mainThread.positionStack[POSITION_STACK_SIZE - 3];
  EXPECT_EQ(perft(3), 8902u);
  EXPECT_EQ(perft(4), 0u);
  mainThread.currentPosition = mainThread.positionStack;
}

}  // namespace
