#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>

#include "eval/evalcache.h"
#include "search/thread.h"

namespace {

class EvalCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    thread = std::make_unique<ThreadData>();
    thread->currentPosition = &thread->positionStack[0];
  }
  void TearDown() override {
    freeHashEval(thread.get());
    freeHashPawn(thread.get());
  }
  void at(u64 key, u64 pawnKey = 0) {
    thread->currentPosition->hashKey = key;
    thread->currentPosition->hashPawnKey = pawnKey;
  }
  i16 probe(u64 key) {
    at(key);
    return probeHashEval(thread.get());
  }
  void store(u64 key, i16 score) {
    at(key);
    storeHashEval(thread.get(), score);
  }
  std::unique_ptr<ThreadData> thread;
};

TEST_F(EvalCacheTest, AbsentTableMissesAndIgnoresStores) {
  EXPECT_EQ(thread->hashEvalTable, nullptr);
  store(42, 7);
  EXPECT_EQ(probe(42), SCORE_NOT_FOUND);
  EXPECT_EQ(probe(0), SCORE_NOT_FOUND);
  clearHashEval(thread.get(), 1024);
  freeHashEval(thread.get());
  EXPECT_EQ(thread->hashEvalTable, nullptr);
}

TEST_F(EvalCacheTest, StoredScoreComesBackForTheSameKeyOnly) {
  allocHashEval(thread.get(), 16, 1, 0, 0);
  store(0x1234567800000003ULL, -250);
  EXPECT_EQ(probe(0x1234567800000003ULL), -250);
  EXPECT_EQ(probe(0x1234567800000013ULL), SCORE_NOT_FOUND);  // other key, same index
  EXPECT_EQ(probe(0x0000000000000003ULL), SCORE_NOT_FOUND);
}

TEST_F(EvalCacheTest, SameIndexEvictsAlwaysReplace) {
  allocHashEval(thread.get(), 16, 1, 0, 0);
  store(5, 100);
  store(21, 200);
  EXPECT_EQ(probe(5), SCORE_NOT_FOUND);
  EXPECT_EQ(probe(21), 200);
  store(6, 300);  // another index: both live
  EXPECT_EQ(probe(21), 200);
  EXPECT_EQ(probe(6), 300);
}

TEST_F(EvalCacheTest, SingleEntryTableSharesItsEntry) {
  allocHashEval(thread.get(), 1, 1, 0, 0);
  store(123456789, 11);
  EXPECT_EQ(probe(123456789), 11);
  store(987654321, 22);
  EXPECT_EQ(probe(123456789), SCORE_NOT_FOUND);
  EXPECT_EQ(probe(987654321), 22);
}

TEST_F(EvalCacheTest, ZeroKeyHitsAClearedEntry) {
  allocHashEval(thread.get(), 64, 1, 0, 0);
  EXPECT_EQ(probe(0), 0);
  store(64, 5);
  clearHashEval(thread.get(), 64);
  EXPECT_EQ(probe(64), SCORE_NOT_FOUND);
  EXPECT_EQ(probe(0), 0);
}

TEST_F(EvalCacheTest, ClearBeyondTheTableStopsAtItsEnd) {
  allocHashEval(thread.get(), 8, 1, 0, 0);
  store(3, 9);
  clearHashEval(thread.get(), 1u << 20);
  EXPECT_EQ(probe(3), SCORE_NOT_FOUND);
}

// A whole clear starts a new generation instead of writing the table: the
// entries of the older one read exactly as zeroed entries do (a key of 0 hits
// them with the score 0), and a partial clear zeroes its entries for real.
TEST_F(EvalCacheTest, ClearedEntriesReadAsZeroedOnes) {
  allocHashEval(thread.get(), 16, 1, 0, 0);
  store(16, 7);  // index 0
  store(1, 10);
  store(9, 90);
  clearHashEval(thread.get(), 16);
  EXPECT_EQ(probe(16), SCORE_NOT_FOUND);
  EXPECT_EQ(probe(1), SCORE_NOT_FOUND);
  EXPECT_EQ(probe(0), 0);
  store(1, 11);
  EXPECT_EQ(probe(1), 11);
  clearHashEval(thread.get(), 4);  // the first four entries only
  EXPECT_EQ(probe(1), SCORE_NOT_FOUND);
  store(9, 91);
  EXPECT_EQ(probe(9), 91);
  clearHashEval(thread.get(), 4);
  EXPECT_EQ(probe(9), 91);
}

// The generation is 16 bits: the clear that would bring it round to the
// stamp of entries written long ago zeroes the table instead.
TEST_F(EvalCacheTest, GenerationsComingRoundClearForReal) {
  allocHashEval(thread.get(), 16, 1, 0, 0);
  store(3, 9);  // generation 0
  for (int i = 0; i < 65535; i++) clearHashEval(thread.get(), 16);
  store(5, 7);  // the last generation before the wrap
  EXPECT_EQ(probe(3), SCORE_NOT_FOUND);
  EXPECT_EQ(probe(5), 7);
  clearHashEval(thread.get(), 16);  // generation 0 again
  EXPECT_EQ(probe(3), SCORE_NOT_FOUND);
  EXPECT_EQ(probe(5), SCORE_NOT_FOUND);
  EXPECT_EQ(probe(0), 0);
  store(3, 4);
  EXPECT_EQ(probe(3), 4);
}

// Any sequence of probes, stores and clears, over more clears than the
// generations count, answers as a table that every clear zeroes.
TEST_F(EvalCacheTest, AnswersAsATableZeroedByEveryClear) {
  constexpr u64 N = 8;
  allocHashEval(thread.get(), N, 1, 0, 0);
  HashEvalEntry model[N] = {};
  std::mt19937_64 rng(14);
  const u64 keys[] = {0, 1, 2, 8, 9, 17, 0x8000000000000000ULL, 0xfffffffffffffff8ULL};
  for (int step = 0; step < 600000; step++) {  // some 100,000 whole clears
    const u64 key = keys[rng() % 8];
    switch (rng() % 8) {
      case 0:
      case 1: {
        const u64 count = rng() % 3 == 0 ? rng() % N : N + rng() % 2;  // partial or whole
        for (u64 i = 0; i < std::min(count, N); i++) model[i] = HashEvalEntry{};
        clearHashEval(thread.get(), count);
        break;
      }
      case 2:
      case 3: {
        const i16 score = (i16)(rng() % 2001) - 1000;
        model[key % N].key = key;
        model[key % N].score = score;
        store(key, score);
        break;
      }
      default: {
        const HashEvalEntry& m = model[key % N];
        ASSERT_EQ(probe(key), m.key == key ? m.score : (i16)SCORE_NOT_FOUND) << step;
      }
    }
  }
}

TEST_F(EvalCacheTest, AllocationMessages) {
  testing::internal::CaptureStdout();
  allocHashEval(thread.get(), 1024, 128, 1, 3);
  allocHashEval(thread.get(), 1024, 128, 0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Allocated   128 MB for the HashEval Table for Thread 3\n");
  EXPECT_NE(thread->hashEvalTable, nullptr);

  testing::internal::CaptureStdout();
  allocHashEval(thread.get(), 1ULL << 62, 1 << 30, 1, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "HashEval Table Memory Allocation Failed!\n");
  EXPECT_EQ(thread->hashEvalTable, nullptr);
  store(1, 1);
  EXPECT_EQ(probe(1), SCORE_NOT_FOUND);

  testing::internal::CaptureStdout();
  allocHashPawn(thread.get(), 256, 4, 1, 2);
  allocHashPawn(thread.get(), 1ULL << 62, 4, 1, 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Allocated     4 MB for the HashPawn Table for Thread 2\nHashPawn Table Memory Allocation Failed!\n");
}

TEST_F(EvalCacheTest, PawnCacheByPawnKey) {
  HashPawnEntry out{};
  at(1, 77);
  EXPECT_EQ(probeHashPawn(thread.get(), &out), 0);  // absent
  storeHashPawn(thread.get(), 1, 2);

  allocHashPawn(thread.get(), 32, 1, 0, 0);
  at(1, 77);
  EXPECT_EQ(probeHashPawn(thread.get(), &out), 0);
  storeHashPawn(thread.get(), -12, 34);
  at(999, 77);  // the position key plays no part
  ASSERT_EQ(probeHashPawn(thread.get(), &out), 1);
  EXPECT_EQ(out.key, 77u);
  EXPECT_EQ(out.valueA, -12);
  EXPECT_EQ(out.valueB, 34);
  at(999, 77 + 32);
  EXPECT_EQ(probeHashPawn(thread.get(), &out), 0);
  EXPECT_EQ(out.key, 77u);  // the entry is copied out even on a miss
  clearHashPawn(thread.get(), 32);
  at(999, 77);
  EXPECT_EQ(probeHashPawn(thread.get(), &out), 0);
  freeHashPawn(thread.get());
  EXPECT_EQ(thread->hashPawnTable, nullptr);
}

}  // namespace
