// Memory blocks of the big tables.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdlib>
#include <string>
#include <vector>

#include "search/tablealloc.h"
#include "tests/engine_session.h"

namespace {

// Pages of [p, p + bytes) that are mapped in.
u64 residentPages(void* p, u64 bytes) {
  const u64 page = (u64)sysconf(_SC_PAGESIZE);
  std::vector<unsigned char> v((bytes + page - 1) / page);
  if (mincore(p, bytes, v.data()) != 0) return 0;
  u64 n = 0;
  for (unsigned char c : v) n += c & 1;
  return n;
}

TEST(TableBlock, ComesZeroedAndAlignedAndKeepsWritesWhileFaultedIn) {
  const u64 bytes = 48ULL << 20;
  u64* block = (u64*)allocTableBlock(bytes, false);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ((u64)block % 64, 0u);
  // Written before and during the background fault-in: kept.
  block[0] = 0x1234;
  block[bytes / 8 - 1] = 0x5678;
  waitTableBlocksReady();
  EXPECT_EQ(block[0], 0x1234u);
  EXPECT_EQ(block[bytes / 8 - 1], 0x5678u);
  EXPECT_EQ(block[bytes / 16], 0u);
  // After the wait the whole block is mapped in (where the kernel can do it).
  const u64 page = (u64)sysconf(_SC_PAGESIZE);
  u64 resident = residentPages(block, bytes);
  EXPECT_TRUE(resident == bytes / page || resident <= 2) << resident;

  // Clearing zeroes it and faults it in again.
  zeroTableBlock(block, bytes);
  waitTableBlocksReady();
  EXPECT_EQ(block[0], 0u);
  EXPECT_EQ(block[bytes / 8 - 1], 0u);
  freeTableBlock(block);
}

TEST(TableBlock, FreeingWhileFaultingInIsSafe) {
  for (int i = 0; i < 20; i++) {
    void* a = allocTableBlock(64ULL << 20, false);
    ASSERT_NE(a, nullptr);
    freeTableBlock(a);
  }
  waitTableBlocksReady();
}

// While the engine has work the prefaulter stands aside, so that nothing
// waits behind it; an "isready" that waits for the tables still gets them.
TEST(TableBlock, PrefaulterStandsAsideWhilePausedButNotFromAWait) {
  const u64 bytes = 32ULL << 20;
  const u64 page = (u64)sysconf(_SC_PAGESIZE);
  TablePrefaultPause pause;
  void* block = allocTableBlock(bytes, false);
  ASSERT_NE(block, nullptr);
  sleepMs(300);
  EXPECT_EQ(residentPages(block, bytes), 0u);
  waitTableBlocksReady();  // hangs if the pause held the prefaulter back
  const u64 resident = residentPages(block, bytes);
  EXPECT_TRUE(resident == bytes / page || resident <= 2) << resident;
  freeTableBlock(block);
}

TEST(TableBlock, LargePageSizeIsNeverZero) { EXPECT_GT(largePageSize(), 0u); }

TEST(TableBlock, RefusedWhenTheMemoryLeftCannotHoldIt) {
  constexpr u64 MB = 1ULL << 20;
  setSystemMemoryForTest(64 * MB);
  // Each request is compared with what the blocks before it left over.
  void* a = allocTableBlock(40 * MB, false);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(allocTableBlock(30 * MB, false), nullptr);
  void* b = allocTableBlock(24 * MB, false);  // exactly the rest
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(allocTableBlock(1, false), nullptr);
  EXPECT_EQ(allocTableBlock(1 * MB, true), nullptr) << "a huge-TLB request falls back to the same check";
  // Released memory can be taken again.
  freeTableBlock(a);
  void* c = allocTableBlock(30 * MB, false);
  EXPECT_NE(c, nullptr);
  freeTableBlock(b);
  freeTableBlock(c);
  setSystemMemoryForTest(UINT64_MAX);

  // The machine's own figure: twice its memory is refused at once. Should
  // the check ever be lost, the block is released before much of it is
  // faulted in.
  u64 totalKb = 0;
  if (FILE* f = fopen("/proc/meminfo", "r")) {
    if (fscanf(f, "MemTotal: %" SCNu64 " kB", &totalKb) != 1) totalKb = 0;
    fclose(f);
  }
  if (totalKb == 0) GTEST_SKIP() << "no MemTotal in /proc/meminfo";
  void* huge = allocTableBlock(2 * totalKb * 1024, false);
  freeTableBlock(huge);
  EXPECT_EQ(huge, nullptr);
}

// The real program on a machine that pretends to have `mb` MB available.
struct ScopedMemoryFigure {
  explicit ScopedMemoryFigure(int mb) { setenv("TARVELION_TEST_MEMORY_MB", std::to_string(mb).c_str(), 1); }
  ~ScopedMemoryFigure() { unsetenv("TARVELION_TEST_MEMORY_MB"); }
};

TEST(TableMemory, TablesTheMachineCannotHoldAreLeftOutAndTheSearchGoesOn) {
  const std::string hashFailed = "Hash Table Memory Allocation Failed!\n";
  const std::string evalFailed = "HashEval Table Memory Allocation Failed!\n";
  const std::string qFailed = "HashQ Table Memory Allocation Failed!\n";
  struct Case {
    int memoryMB, hashMB, evalMB, qMB;  // each HashQ table takes 1.5 times qMB
    std::string tables;                 // the allocation lines, in order
  };
  // Two workers: the main table, then the evaluation caches of the main
  // record (silent) and of workers 1 and 2, then their HashQ tables.
  const Case cases[] = {
      {64, 128, 4, 4,
       hashFailed + "Allocated     4 MB for the HashEval Table for Thread 1\n"
                    "Allocated     4 MB for the HashEval Table for Thread 2\n"
                    "Allocated     4 MB for the HashQ Table for Thread 1\n"
                    "Allocated     4 MB for the HashQ Table for Thread 2\n"},
      // 16 + 8 (main record) fit, a worker's 8 does not; the main record's
      // HashQ table (6) still fits in what is left, the workers' do not.
      {31, 16, 8, 4, "Allocated    16 MB for the Hash Table\n" + evalFailed + evalFailed + qFailed + qFailed},
      {1, 16, 8, 4, hashFailed + evalFailed + evalFailed + evalFailed + qFailed + qFailed + qFailed},
  };
  for (const Case& c : cases) {
    const std::string context = "memory " + std::to_string(c.memoryMB) + " MB";
    const std::string ini = "[ENGINE]\nThread=2\nHashSize=" + std::to_string(c.hashMB) +
                            "\nHashEvalSize=" + std::to_string(c.evalMB) + "\nHashQSize=" + std::to_string(c.qMB) +
                            "\n[BOOK]\nBook=0\n[TABLEBASE]\nSyzygy=0\n";
    ScopedMemoryFigure figure(c.memoryMB);
    EngineSession s("uci", ini);
    ASSERT_TRUE(s.ready()) << context << s.out();
    const size_t tablesAt = s.out().find("option name OwnBook type check default true\n");
    ASSERT_NE(tablesAt, std::string::npos) << s.out();
    const size_t from = tablesAt + std::string("option name OwnBook type check default true\n").size();
    EXPECT_EQ(s.out().substr(from, s.out().find("uciok\n") - from), c.tables) << context;

    // A search with whatever tables there are reaches its depth.
    const size_t goAt = s.mark();
    s.send("position startpos moves e2e4 e7e5");
    s.send("go depth 6");
    ASSERT_TRUE(s.waitFor("bestmove ", goAt, 30000)) << context << s.out().substr(goAt);
    const size_t last = s.out().rfind("info depth  6 ");
    ASSERT_NE(last, std::string::npos) << context << s.out().substr(goAt);
    const size_t pv = s.out().find(" pv ", last);
    const size_t best = s.out().find("bestmove ", goAt);
    EXPECT_EQ(s.out().substr(best + 9, 4), s.out().substr(pv + 4, 4)) << context << s.out().substr(goAt);
  }

  // The console's "memory" takes the same path: the old table is released
  // first, then the new one must fit beside the others (20 MB here).
  ScopedMemoryFigure figure(64);
  EngineSession s("console", smallIni(1));
  ASSERT_TRUE(s.ready()) << s.out();
  EXPECT_EQ(s.command("memory 64"), hashFailed + "\n");
  EXPECT_EQ(s.command("memory 32"), "Allocated    32 MB for the Hash Table\n\n");
  EXPECT_EQ(s.command("memory 64"), hashFailed + "\n");
  s.command("sd 4");
  EXPECT_NE(s.command("go", 30000).find("Bestmove: "), std::string::npos);
}

}  // namespace
