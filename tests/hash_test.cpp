// Transposition table and quiescence table: replacement, retention, bounds,
// mate adjustment, overlapping buckets and the stop rule.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "frontend/state.h"
#include "search/hash.h"
#include "search/thread.h"

namespace {

// A record that carries only a hash key, with all other fields zero.
Position keyed(u64 key) {
  Position p{};
  p.hashKey = key;
  return p;
}

// A 16-entry table at search age 7. The stop flags are lowered so stores are not skipped.
class HashTableTest : public ::testing::Test {
 protected:
  static constexpr u64 N = 16;
  void SetUp() override {
    engineState.largePages = 0;
    engineState.stopSearch = 0;
    engineState.abortIteration = 0;
    engineState.searchAge = 7;
    allocHash(N, 1);
    ASSERT_NE(hashTable, nullptr);
  }
  void TearDown() override {
    engineState.searchAge = 0;
    freeHash();
  }
  // Stores and probes with wide-open bounds.
  static void store(u64 key, u32 depth, i16 score, Move move = 0, u32 bound = BOUND_EXACT, u8 ply = 0) {
    Position p = keyed(key);
    storeHash(&p, depth, ply, bound, score, move);
  }
  static i16 probe(u64 key, u64* data, u8 depth = 0, u8 ply = 0, i16 alpha = -30000, i16 beta = 30000) {
    Position p = keyed(key);
    return probeHash(&p, data, depth, ply, alpha, beta);
  }
  // Keys that share bucket index `index` (their high bits tell them apart).
  static u64 keyAt(u64 index, u64 n) { return index | (n << 32); }
};

// A store for the same key replaces the entry even when shallower. A later depth-10 probe then
// finds only depth 3 and cannot use it.
TEST_F(HashTableTest, SameKeyOverwritesEvenADeeperEntry) {
  store(keyAt(3, 1), 10, 100);
  store(keyAt(3, 1), 3, 55);
  u64 data = 0;
  EXPECT_EQ(probe(keyAt(3, 1), &data, 3), 55);
  EXPECT_EQ(hashDataDepth(data), 3u);
  EXPECT_EQ(probe(keyAt(3, 1), &data, 10), SCORE_UNUSABLE);
}

TEST_F(HashTableTest, MoveRetentionFollowsTheSlotRule) {
  const Move m = makeMoveWord(2, 1, 18);
  store(keyAt(5, 1), 4, 10, m);
  // Same key with move 0 keeps the move already held in the entry.
  store(keyAt(5, 1), 5, 12, 0);  // same key, no move: the old move stays
  u64 data = 0;
  probe(keyAt(5, 1), &data);
  EXPECT_EQ(hashDataMove(data), m);

  // Fill the bucket with other keys, then replace one by depth with move 0.
  for (u64 n = 2; n <= 4; n++) store(keyAt(5, n), 9, 0, m);
  // Keys 1 to 4 fill entries 5 to 8, and key 1 at depth 5 is the shallowest. Key 9 replaces it and
  // stores its own move 0, so no move is kept across keys.
  store(keyAt(5, 9), 1, 0, 0);
  probe(keyAt(5, 9), &data);
  EXPECT_EQ(hashDataMove(data), 0u);
}

TEST_F(HashTableTest, FullBucketOfThisSearchLosesItsShallowestEarliestEntry) {
  const u32 depths[4] = {5, 2, 2, 7};
  // Entries 8 to 11 get depths 5, 2, 2, 7. The first depth-2 entry, key 2 at entry 9, is the one
  // replaced.
  for (u64 n = 0; n < 4; n++) store(keyAt(8, n + 1), depths[n], (i16)n);
  store(keyAt(8, 99), 6, 42);
  // An entry holds the key xored with its data, so xoring the two fields back gives the key.
  EXPECT_EQ(hashTable[9].check ^ hashTable[9].data, keyAt(8, 99));
  u64 data;
  EXPECT_EQ(probe(keyAt(8, 2), &data), SCORE_NOT_FOUND);
  EXPECT_NE(probe(keyAt(8, 3), &data), SCORE_NOT_FOUND);
}

TEST_F(HashTableTest, OlderSearchesAreReplacedFirstSmallestAgeValue) {
  // All four entries are from older searches. The first with the lowest age (3), at entry 1, is
  // replaced, though the new result is deeper than any.
  const u8 ages[4] = {6, 3, 7, 3};
  for (u64 n = 0; n < 4; n++) {
    engineState.searchAge = ages[n];
    store(keyAt(0, n + 1), 1, 0);
  }
  engineState.searchAge = 7;
  store(keyAt(0, 50), 20, 1);
  EXPECT_EQ(hashTable[1].check ^ hashTable[1].data, keyAt(0, 50));
}

TEST_F(HashTableTest, EmptyEntryBeforeTheKeyTakesTheNewResult) {
  store(keyAt(2, 1), 1, 1);
  store(keyAt(2, 2), 1, 2);
  // Entry 2 is zeroed. Storing key 2 again goes to that empty entry, which comes before the one
  // still holding key 2, so both entries now hold key 2.
  hashTable[2] = {0, 0};
  store(keyAt(2, 2), 3, 3);
  EXPECT_EQ(hashTable[2].check ^ hashTable[2].data, keyAt(2, 2));
  EXPECT_EQ(hashTable[3].check ^ hashTable[3].data, keyAt(2, 2));
}

TEST_F(HashTableTest, DepthIsStoredModulo64) {
  // The depth field keeps six bits, so 64 is held as 0 and does not satisfy a depth-1 probe.
  store(keyAt(1, 1), 64, 5);
  u64 data = 0;
  EXPECT_EQ(probe(keyAt(1, 1), &data, 0), 5);
  EXPECT_EQ(hashDataDepth(data), 0u);
  EXPECT_EQ(probe(keyAt(1, 1), &data, 1), SCORE_UNUSABLE);
}

// Mate scores are held as distance from the stored node. 19990 at ply 5 is held as 19995 and read
// at ply 2 as 19993. 19935 is held unchanged, so it lies outside the adjusted range.
TEST_F(HashTableTest, MateScoresAreHeldRelativeToTheNode) {
  struct Case {
    i16 score;
    u8 storePly, probePly;
    i16 held, probed;
  } cases[] = {
      {19990, 5, 2, 19995, 19993},
      {-19990, 5, 2, -19995, -19993},
      {19935, 5, 2, 19935, 19935},
      {-19935, 5, 0, -19935, -19935},
  };
  for (const Case& c : cases) {
    store(keyAt(4, 1), 1, c.score, 0, BOUND_EXACT, c.storePly);
    u64 data = 0;
    EXPECT_EQ(probe(keyAt(4, 1), &data, 0, c.probePly), c.probed) << c.score;
    EXPECT_EQ(hashDataScore(data), c.held) << c.score;
  }
}

// An upper bound of 50 answers only when alpha is at least 50. A lower bound answers only when
// beta is at most 50. BOUND_NONE never answers.
TEST_F(HashTableTest, BoundsAnswerOnlyOnTheirSide) {
  u64 data;
  store(keyAt(6, 1), 3, 50, 0, BOUND_UPPER);
  EXPECT_EQ(probe(keyAt(6, 1), &data, 3, 0, 60, 61), 50);
  EXPECT_EQ(probe(keyAt(6, 1), &data, 3, 0, 40, 41), SCORE_UNUSABLE);
  store(keyAt(6, 1), 3, 50, 0, BOUND_LOWER);
  EXPECT_EQ(probe(keyAt(6, 1), &data, 3, 0, 10, 50), 50);
  EXPECT_EQ(probe(keyAt(6, 1), &data, 3, 0, 10, 51), SCORE_UNUSABLE);
  store(keyAt(6, 1), 3, 50, 0, BOUND_NONE);
  EXPECT_EQ(probe(keyAt(6, 1), &data, 3), SCORE_UNUSABLE);
}

// A too-shallow hit returns SCORE_UNUSABLE but still fills `data`, so its move can be used for
// ordering.
TEST_F(HashTableTest, ShallowHitIsUnusableButDeliversItsMove) {
  const Move m = makeMoveWord(1, 12, 28);
  store(keyAt(7, 1), 2, 30, m);
  u64 data = 0;
  EXPECT_EQ(probe(keyAt(7, 1), &data, 3), SCORE_UNUSABLE);
  EXPECT_EQ(hashDataMove(data), m);
}

TEST_F(HashTableTest, LastBucketUsesTheSpareEntries) {
  for (u64 n = 1; n <= 4; n++) store(keyAt(N - 1, n), 1, (i16)n);
  // Bucket N − 1 spans entries N − 1 to N + 2, so the table needs three entries past N.
  for (u64 n = 1; n <= 4; n++) EXPECT_EQ(hashTable[N - 2 + n].check ^ hashTable[N - 2 + n].data, keyAt(N - 1, n));
}

TEST_F(HashTableTest, LargePageCountFoldsIndexesWithBitTwo) {
  // 4 & 0b1011 = 0, so key 4 lands in entry 0.
  allocHash(N - 4, 1);  // 12 entries: mask 0b1011
  store(keyAt(4, 1), 1, 9);
  EXPECT_EQ(hashTable[0].check ^ hashTable[0].data, keyAt(4, 1));
  store(keyAt(13, 1), 1, 9);  // 13 & 11 = 9
  EXPECT_EQ(hashTable[9].check ^ hashTable[9].data, keyAt(13, 1));
}

TEST_F(HashTableTest, ClearedTableMissesExceptForKeyZero) {
  store(keyAt(3, 1), 1, 9);
  // Clearing zeroes every entry, so the earlier store is gone.
  clearHash(N);
  u64 data = 0;
  EXPECT_EQ(probe(keyAt(3, 1), &data), SCORE_NOT_FOUND);
  EXPECT_EQ(probe(0, &data), SCORE_UNUSABLE);
}

// Stores are skipped while either stopSearch or abortIteration is raised.
TEST_F(HashTableTest, NothingIsStoredWhileAStopFlagIsRaised) {
  engineState.stopSearch = 1;
  store(keyAt(3, 1), 1, 9);
  engineState.stopSearch = 0;
  engineState.abortIteration = 1;
  store(keyAt(3, 2), 1, 9);
  engineState.abortIteration = 0;
  u64 data;
  EXPECT_EQ(probe(keyAt(3, 1), &data), SCORE_NOT_FOUND);
  EXPECT_EQ(probe(keyAt(3, 2), &data), SCORE_NOT_FOUND);
}

TEST_F(HashTableTest, TornEntryFailsTheKeyTest) {
  store(keyAt(3, 1), 1, 9);
  // Changing the data alone breaks check ^ data, so the probe sees a different key and misses.
  hashTable[3].data ^= 1ULL << 20;  // data of another write
  u64 data;
  EXPECT_EQ(probe(keyAt(3, 1), &data), SCORE_NOT_FOUND);
}

// The At variants take the bucket index from the caller. A probe past the table misses, and a
// store past it does nothing.
TEST_F(HashTableTest, ExplicitBucketIndexAndOutOfRangeIndex) {
  Position p = keyed(0x1234500000001ULL);
  storeHashAt(&p, 1, 1, BOUND_EXACT, 100, 0, N - 1);
  u64 data = 0;
  EXPECT_EQ(probeHashAt(&p, &data, 1, 1, 20, 200, N - 1), 100);
  EXPECT_EQ(probeHashAt(&p, &data, 1, 1, 20, 200, N + 100), SCORE_NOT_FOUND);
  storeHashAt(&p, 1, 1, BOUND_EXACT, 100, 0, 1ULL << 40);  // must not touch memory
}

// With no table, a probe misses and leaves `data` unchanged, and stores and clears do nothing.
TEST(HashTableAbsent, ProbesMissAndStoresDoNothing) {
  freeHash();
  Position p = keyed(77);
  u64 data = 5;
  storeHash(&p, 1, 0, BOUND_EXACT, 3, 0);
  EXPECT_EQ(probeHash(&p, &data, 0, 0, -30000, 30000), SCORE_NOT_FOUND);
  EXPECT_EQ(data, 5u);
  clearHash(1000);
}

TEST(HashTableLargePages, FallsBackAndServesProbes) {
  engineState.largePages = 1;
  // The large-page request is lowered right after allocation. The table must still store and
  // answer probes.
  allocHash(1 << 10, 1);
  engineState.largePages = 0;
  ASSERT_NE(hashTable, nullptr);
  Position p = keyed(0xABCDEF);
  storeHash(&p, 2, 0, BOUND_EXACT, 11, 0);
  u64 data;
  EXPECT_EQ(probeHash(&p, &data, 2, 0, -30000, 30000), 11);
  freeHash();
}

// The quiescence table belongs to a thread and is keyed by that thread's current record. One
// static thread is reused across tests and gets a fresh 16-entry table in each SetUp.
class HashQTest : public ::testing::Test {
 protected:
  static ThreadData& thread() {
    static ThreadData t;
    return t;
  }
  void SetUp() override {
    engineState.stopSearch = 0;
    engineState.abortIteration = 0;
    ThreadData& t = thread();
    t.currentPosition = t.positionStack;
    allocHashQ(&t, 16, 1, 0, 0);
    ASSERT_NE(t.hashQTable, nullptr);
  }
  void TearDown() override { freeHashQ(&thread()); }
  // Sets the key of the record the next store or probe reads.
  static void at(u64 key) { thread().currentPosition->hashKey = key; }
  static i16 probe(u8 depth, HashQEntry* e, u8 ply = 0, i16 alpha = -30000, i16 beta = 30000) {
    return probeHashQ(&thread(), e, depth, ply, alpha, beta);
  }
};

// A depth-0 result satisfies only depth-0 probes.
TEST_F(HashQTest, DepthZeroAnswersDepthZeroOnly) {
  at(0x51);
  storeHashQ(&thread(), 0, 0, BOUND_EXACT, 35, 0);
  HashQEntry e{};
  EXPECT_EQ(probe(0, &e), 35);
  EXPECT_EQ(probe(1, &e), SCORE_UNUSABLE);
}

TEST_F(HashQTest, NegativeDepthIsNeverEnoughButDeliversTheMove) {
  at(0x52);
  const Move m = makeMoveWord(9, 28, 35);
  // Depth −1 passed as a u8. The entry keeps it signed, so probes at depth 255 and 0 both find it
  // too shallow but still receive its move.
  storeHashQ(&thread(), (u8)-1, 0, BOUND_EXACT, 35, m);
  HashQEntry e{};
  EXPECT_EQ(probe(255, &e), SCORE_UNUSABLE);
  EXPECT_EQ(e.move, m);
  EXPECT_EQ((int)e.depth, -1);
  EXPECT_EQ(probe(0, &e), SCORE_UNUSABLE);
}

TEST_F(HashQTest, MateScoresBeyond19871AreRelative) {
  at(0x53);
  // 19880 stored at ply 3 is held as 19883 and read at ply 1 as 19882. 19871 is held and read
  // unchanged.
  storeHashQ(&thread(), 0, 3, BOUND_EXACT, 19880, 0);
  HashQEntry e{};
  EXPECT_EQ(probe(0, &e, 1), 19882);
  EXPECT_EQ(e.score, 19883);
  storeHashQ(&thread(), 0, 3, BOUND_EXACT, 19871, 0);
  EXPECT_EQ(probe(0, &e, 1), 19871);
  EXPECT_EQ(e.score, 19871);
}

TEST_F(HashQTest, SameIndexReplacesTheOtherPosition) {
  // 0x104 and 0x204 share index 4. The table keeps one entry per index, so the second store evicts
  // the first.
  at(0x100 | 4);
  storeHashQ(&thread(), 0, 0, BOUND_EXACT, 1, 0);
  at(0x200 | 4);
  storeHashQ(&thread(), 0, 0, BOUND_EXACT, 2, 0);
  HashQEntry e{};
  EXPECT_EQ(probe(0, &e), 2);
  at(0x100 | 4);
  EXPECT_EQ(probe(0, &e), SCORE_NOT_FOUND);
}

TEST_F(HashQTest, NothingIsStoredWhileAStopFlagIsRaised) {
  at(0x54);
  engineState.abortIteration = 1;
  storeHashQ(&thread(), 0, 0, BOUND_EXACT, 7, 0);
  engineState.abortIteration = 0;
  engineState.stopSearch = 1;
  storeHashQ(&thread(), 0, 0, BOUND_EXACT, 7, 0);
  engineState.stopSearch = 0;
  HashQEntry e{};
  EXPECT_EQ(probe(0, &e), SCORE_NOT_FOUND);
}

TEST_F(HashQTest, ClearAndAbsentTable) {
  at(0x55);
  storeHashQ(&thread(), 0, 0, BOUND_EXACT, 7, 0);
  // A count larger than the table clears only the entries the table has.
  clearHashQ(&thread(), 1ULL << 30);  // more than it holds: clears what it has
  HashQEntry e{};
  EXPECT_EQ(probe(0, &e), SCORE_NOT_FOUND);
  storeHashQ(&thread(), 0, 0, BOUND_EXACT, 7, 0);
  EXPECT_EQ(probe(0, &e), 7);
  // After freeing, probes miss and stores and clears do nothing.
  freeHashQ(&thread());
  EXPECT_EQ(probe(0, &e), SCORE_NOT_FOUND);
  storeHashQ(&thread(), 0, 0, BOUND_EXACT, 7, 0);
  clearHashQ(&thread(), 16);
}

}  // namespace

namespace {

// dumpHash prints a message and writes nothing when the DumpHash folder is missing. Once the
// folder exists, it writes a CSV with one row per entry and prints the total. The test runs in a
// fresh temporary folder and removes it afterwards.
TEST(HashDump, WritesEveryEntryOrReportsAMissingFolder) {
  mainThread.currentPosition = mainThread.positionStack;
  mainThread.currentPosition->side = WHITE;
  engineState.searchAge = 3;
  allocHash(4, 1);
  Position p{};
  p.hashKey = 1;
  // Key 1 goes to entry 1 of the four-entry table; the other entries stay empty.
  storeHash(&p, 5, 0, BOUND_LOWER, -7, makeMoveWord(1, 12, 28));
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  const std::string dir = testing::TempDir() + "hashdump_" + std::to_string(getpid());
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  testing::internal::CaptureStdout();
  dumpHash(4);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "File non trovato\n");
  ASSERT_EQ(mkdir("DumpHash", 0700), 0);
  testing::internal::CaptureStdout();
  dumpHash(4);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Tot: 4\n");
  std::ifstream in("DumpHash/dump.csv");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const u64 data = hashTable[1].data;
  // The first column is the entry's check field (key ^ data), not the key. Empty entries print
  // zeros and a1a1. The stored move prints as e2e4 with White to move.
  EXPECT_EQ(all, "Key;Score;Depth;Age;Best;Flags;\n0;0;0;0;a1a1;0;\n" + std::to_string(1 ^ data) +
                     ";-7;5;3;e2e4;3;\n0;0;0;0;a1a1;0;\n0;0;0;0;a1a1;0;\n");
  ASSERT_EQ(chdir(here), 0);
  std::remove((dir + "/DumpHash/dump.csv").c_str());
  rmdir((dir + "/DumpHash").c_str());
  rmdir(dir.c_str());
  engineState.searchAge = 0;
  freeHash();
}

}  // namespace
