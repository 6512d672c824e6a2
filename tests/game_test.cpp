// The game record and the table life cycle.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/fen.h"
#include "board/position.h"
#include "frontend/game.h"
#include "frontend/state.h"
#include "search/thread.h"

namespace {

// Small tables, and the global records restored afterwards.
class Game : public ::testing::Test {
 protected:
  void SetUp() override {
    memcpy(saved_, (const void*)&engineState, sizeof engineState);
    engineState.hashEntries = 1 << 12;
    engineState.hashSizeMB = 1;
    engineState.hashEvalEntries = 1 << 12;
    engineState.hashEvalSizeMB = 1;
    engineState.hashQEntries = 1 << 12;
    engineState.hashQSizeMB = 1;
    engineState.threadCount = 2;
  }
  void TearDown() override {
    freeTables();
    memcpy((void*)&engineState, saved_, sizeof engineState);
  }
  // Allocates with `threads` workers; returns what was printed.
  std::string alloc(int threads) {
    engineState.threadCount = (u8)threads;
    testing::internal::CaptureStdout();
    allocTables();
    return testing::internal::GetCapturedStdout();
  }
  alignas(EngineState) unsigned char saved_[sizeof(EngineState)];
};

TEST_F(Game, NewGameWritesTheStartPositionIntoSlotZero) {
  mainThread.positionStack[5].us = 123;
  engineState.searchAge = 17;
  Position* p = newGame();
  ASSERT_EQ(p, &mainThread.positionStack[0]);
  // The record the FEN reader writes for the start position (whose fields
  // the position tests pin down), keys and sums included.
  static ThreadData scratch;
  scratch.currentPosition = scratch.positionStack;
  ASSERT_EQ(setBoardFromFen(&scratch, START_FEN, nullptr), 1);
  EXPECT_EQ(memcmp(p, scratch.currentPosition, sizeof(Position)), 0);
  EXPECT_EQ(p->hashKey, computeHashKey(p));
  EXPECT_EQ(mainThread.positionStack[5].us, 0u);
  EXPECT_EQ(engineState.searchAge, 0);
}

TEST_F(Game, NewGameClearsOnlyTheActiveWorkersOrdering) {
  for (int i = 0; i < 3; i++) workerThreads[i].killers[0][0] = 99;
  mainThread.killers[1][1] = 99;
  engineState.threadCount = 2;
  newGame();
  EXPECT_EQ(mainThread.killers[1][1], 0u);
  EXPECT_EQ(workerThreads[0].killers[0][0], 0u);
  EXPECT_EQ(workerThreads[1].killers[0][0], 0u);
  EXPECT_EQ(workerThreads[2].killers[0][0], 99u);  // worker 3 is above threadCount
  workerThreads[2].killers[0][0] = 0;
}

TEST_F(Game, AllocTablesPrintsOneLinePerWorkerTable) {
  EXPECT_EQ(alloc(2),
            "Allocated     1 MB for the Hash Table\n"
            "Allocated     1 MB for the HashEval Table for Thread 1\n"
            "Allocated     1 MB for the HashEval Table for Thread 2\n"
            "Allocated     1 MB for the HashQ Table for Thread 1\n"
            "Allocated     1 MB for the HashQ Table for Thread 2\n");
  EXPECT_NE(mainThread.hashEvalTable, nullptr);
  EXPECT_NE(mainThread.hashQTable, nullptr);
}

TEST_F(Game, ChangingTheWorkerCountLeavesOnlyActiveWorkersWithTables) {
  alloc(4);
  freeTables();
  alloc(2);
  for (int i = 0; i < 4; i++) {
    bool active = i < 2;
    EXPECT_EQ(workerThreads[i].hashEvalTable != nullptr, active) << i;
    EXPECT_EQ(workerThreads[i].hashQTable != nullptr, active) << i;
  }
  freeTables();
  EXPECT_EQ(workerThreads[0].hashEvalTable, nullptr);
  EXPECT_EQ(workerThreads[0].hashQTable, nullptr);
  // The main record's tables live on; the next allocation replaces them.
  EXPECT_NE(mainThread.hashEvalTable, nullptr);
}

TEST_F(Game, ClearTablesResetsTheSearchAge) {
  alloc(2);
  engineState.searchAge = 200;
  clearTables();
  EXPECT_EQ(engineState.searchAge, 0);
  // Clearing and freeing with absent tables does nothing.
  freeTables();
  clearTables();
  freeTables();
}

}  // namespace
