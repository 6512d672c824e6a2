// The cache of distance-to-zeroing tables: most recently used first,
// eviction of the least recently used (its file unmapped), failed loads kept
// until evicted, and missing or damaged ".rtbz" files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "board/fen.h"
#include "tablebase/dtz.h"
#include "tablebase/dtzcache.h"
#include "tablebase/material.h"
#include "tablebase/registry.h"
#include "tests/engine_session.h"
#include "tests/process.h"
#include "tests/tb_support.h"

namespace {

// Sets the cache's capacity for one test and restores the engine's 64.
class CapacityGuard {
 public:
  explicit CapacityGuard(int slots) { egtbSetDtzCacheCapacity(slots); }
  ~CapacityGuard() { egtbSetDtzCacheCapacity(EGTB_DTZ_CACHE_SLOTS); }
};

u64 tableKey(const std::string& name) {
  EgtbCounts counts;
  egtbNameCounts(name.c_str(), counts);
  return egtbCountsKey(counts, 0);
}

// The tables in the cache's slots, slot 0 first ("-" for an empty slot,
// "name!" for a failed load).
std::vector<std::string> cacheContents(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (int i = 0; i < egtbDtzCacheCapacity(); i++) {
    const EgtbDtzCacheSlot& s = egtbDtzCache[i];
    std::string what = "-";
    for (const std::string& n : names)
      if (s.key1 == tableKey(n)) what = s.entry ? n : n + "!";
    out.push_back(what);
  }
  return out;
}

bool isMapped(const std::string& file) {
  // The kernel lists a mapping under the file's real path, links resolved.
  const std::string path = std::filesystem::weakly_canonical(file).string();
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0) return true;
  return false;
}

// One position per table whose DTZ the table answers directly (no capture
// settles it and the table stores the side to move).
struct TablePosition {
  std::string name;
  std::string fen;
};
const TablePosition POSITIONS[] = {
    {"KQvK", "8/8/8/3k4/1Q3K2/8/8/8 w - - 0 1"},
    {"KBNvK", "8/8/1k6/7K/1N6/B7/8/8 b - - 0 1"},
    {"KRvK", "7K/4k3/3R4/8/8/8/8/8 w - - 0 1"},
    {"KQvKR", "8/8/8/1r2k3/8/Q5K1/8/8 w - - 0 1"},
    {"KPvK", "8/1k6/8/8/8/8/K4P2/8 w - - 0 1"},
    {"KRRvK", "8/8/1k6/8/4K3/3R4/8/5R2 w - - 0 1"},
    {"KQQvK", "8/6k1/8/1QK5/8/8/8/4Q3 w - - 0 1"},
    {"KRvKB", "8/8/8/6R1/8/8/8/k1K1b3 b - - 0 1"},
    {"KRvKN", "8/2K4k/8/8/8/8/8/n1R5 b - - 0 1"},
    {"KQvKB", "6Q1/8/8/8/8/1b5K/2k5/8 w - - 0 1"},
    {"KQvKN", "8/8/8/8/k4K2/n7/7Q/8 w - - 0 1"},
    {"KBBvK", "4k3/6B1/8/8/8/4K3/2B5/8 b - - 0 1"},
};

std::vector<std::string> tableNames() {
  std::vector<std::string> names;
  for (const TablePosition& p : POSITIONS) names.push_back(p.name);
  return names;
}

int probeDtzOf(const std::string& fen, int* success) {
  static ProbeBoard board;
  Position* pos = board.load(fen);
  EXPECT_NE(pos, nullptr) << fen;
  return pos ? egtbProbeDtz(pos, success) : 0;
}

void probeTable(int i) {
  int success;
  probeDtzOf(POSITIONS[i].fen, &success);
  EXPECT_NE(success, 0) << POSITIONS[i].name;
}

}  // namespace

TEST(TbDtzCache, LeastRecentlyUsedTableLeaves) {
  REQUIRE_REAL_TABLES();
  CapacityGuard capacity(4);
  initTables(syzygyDir());
  const auto names = tableNames();
  for (int i = 0; i < 4; i++) probeTable(i);
  EXPECT_EQ(cacheContents(names), (std::vector<std::string>{"KQvKR", "KRvK", "KBNvK", "KQvK"}));
  const std::string first = syzygyDir() + "/KQvK.rtbz";
  EXPECT_TRUE(isMapped(first));

  probeTable(4);  // the fifth distinct table evicts the first
  EXPECT_EQ(cacheContents(names), (std::vector<std::string>{"KPvK", "KQvKR", "KRvK", "KBNvK"}));
  EXPECT_FALSE(isMapped(first)) << "an evicted table is unmapped";
  EXPECT_TRUE(isMapped(syzygyDir() + "/KBNvK.rtbz"));

  probeTable(2);  // a hit further down moves to the front
  EXPECT_EQ(cacheContents(names), (std::vector<std::string>{"KRvK", "KPvK", "KQvKR", "KBNvK"}));
  probeTable(0);  // and an evicted table comes back
  EXPECT_EQ(cacheContents(names), (std::vector<std::string>{"KQvK", "KRvK", "KPvK", "KQvKR"}));
  EXPECT_TRUE(isMapped(first));
  EXPECT_FALSE(isMapped(syzygyDir() + "/KBNvK.rtbz"));
}

TEST(TbDtzCache, HitInSlotTenMovesToTheFront) {
  REQUIRE_REAL_TABLES();
  initTables(syzygyDir());
  ASSERT_EQ(egtbDtzCacheCapacity(), EGTB_DTZ_CACHE_SLOTS);
  const auto names = tableNames();
  for (int i = 0; i < 12; i++) probeTable(i);
  const std::vector<std::string> before = cacheContents(names);
  ASSERT_EQ(before[10], "KBNvK");  // probed second, ten tables ago
  probeTable(1);
  const std::vector<std::string> after = cacheContents(names);
  EXPECT_EQ(after[0], "KBNvK");
  for (int i = 1; i <= 10; i++) EXPECT_EQ(after[i], before[i - 1]) << "slot " << i;
  for (int i = 11; i < EGTB_DTZ_CACHE_SLOTS; i++) EXPECT_EQ(after[i], before[i]) << "slot " << i;
  // Both colour orders of a table find the same slot.
  probeTable(4);
  int success;
  probeDtzOf("8/8/1K6/7k/1n6/b7/8/8 w - - 0 1", &success);  // KBNvK with the colours exchanged
  EXPECT_NE(success, 0);
  EXPECT_EQ(cacheContents(names)[0], "KBNvK");
  EXPECT_EQ(cacheContents(names)[1], "KPvK");
}

// Installations often hold the WDL files only. The DTZ probe of such a
// material fails (flag 0, the value 1 or 101 with the sign of the WDL), the
// message comes once, and the failed load stays in the cache until evicted.
TEST(TbDtzCache, MissingDtzFileFailsUntilEvicted) {
  REQUIRE_REAL_TABLES();
  const std::string dir = makeTempDir();
  for (const char* name : {"KQvK", "KBBvKN"})
    writeFile(dir + "/" + name + ".rtbw", readWholeFile(syzygyDir() + "/" + name + ".rtbw"));
  for (const char* name : {"KRvK", "KBNvK", "KPvK"})
    for (const char* ext : {".rtbw", ".rtbz"})
      writeFile(dir + "/" + name + ext, readWholeFile(syzygyDir() + "/" + name + ext));
  CapacityGuard capacity(3);
  EXPECT_EQ(initTables(dir), "\nFound 5 tablebases.\n");

  struct Case {
    const char* fen;
    int value;
    std::string output;  // printed by this probe
  };
  const std::string message = "Could not open " + dir + "/KQvK.rtbz for reading.\n";
  const Case cases[] = {
      {"8/8/8/4k3/8/8/8/4KQ2 w - - 0 1", 1, message},
      {"8/8/8/4k3/8/8/8/4KQ2 w - - 0 1", 1, ""},
      {"8/8/8/4k3/8/8/8/4KQ2 b - - 0 1", -1, ""},
      {"8/5B2/2k5/B7/8/8/4n3/K7 w - - 0 1", 101, "Could not open " + dir + "/KBBvKN.rtbz for reading.\n"},
      {"8/5B2/2k5/B7/8/8/4n3/K7 b - - 0 1", -101, ""},
  };
  for (const Case& c : cases) {
    ProbeBoard board;
    Position* pos = board.load(c.fen);
    ASSERT_NE(pos, nullptr) << c.fen;
    testing::internal::CaptureStdout();
    int success = -1;
    EXPECT_EQ(egtbProbeDtz(pos, &success), c.value) << c.fen;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << c.fen;
    EXPECT_EQ(success, 0) << c.fen;
  }
  EXPECT_EQ(cacheContents({"KQvK", "KBBvKN"}), (std::vector<std::string>{"KBBvKN!", "KQvK!", "-"}));

  // Three other tables evict the failed KQvK; its next probe tries again.
  testing::internal::CaptureStdout();
  int success;
  for (const char* fen : {"7K/4k3/3R4/8/8/8/8/8 w - - 0 1", "8/8/8/8/B7/N7/K2k4/8 b - - 0 1",
                          "8/1k6/8/8/8/8/K4P2/8 w - - 0 1"}) {
    probeDtzOf(fen, &success);
    EXPECT_NE(success, 0) << fen;
  }
  probeDtzOf("8/8/8/4k3/8/8/8/4KQ2 w - - 0 1", &success);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), message);
  EXPECT_EQ(success, 0);
  removeTree(dir);
}

// Damaged ".rtbz" copies: refused with "Corrupted table." once (or read
// without a fault when a change leaves the file well formed); the probes fail
// or stay in range, and nothing crashes (the sanitizer run checks the reads).
TEST(TbDtzCache, DamagedDtzFilesFailTheirProbes) {
  REQUIRE_REAL_TABLES();
  const std::string dir = makeTempDir();
  std::mt19937_64 rng(17);
  struct Table {
    const char* name;
    std::vector<std::string> fens;
  } tables[] = {
      {"KQvKR", {"8/8/8/1r2k3/8/Q5K1/8/8 w - - 0 1", "8/8/8/1r2k3/8/Q5K1/8/8 b - - 0 1", "4r3/8/3Q4/3K2k1/8/8/8/8 w - - 0 1"}},
      {"KPvKP", {"8/8/8/4p3/4P3/4K3/8/7k w - - 0 1", "6K1/8/1p4k1/8/2P5/8/8/8 b - - 0 1", "8/8/3K4/8/6p1/8/7P/k7 b - - 0 1"}},
      {"KRPvKR", {"1K6/8/5P2/1r6/2k5/8/3R4/8 w - - 0 1", "4k3/2P5/8/8/8/6R1/7K/2r5 w - - 0 1", "8/8/7K/r7/4P3/2R5/7k/8 w - - 0 1"}},
  };
  for (const Table& t : tables) {
    const std::string original = readWholeFile(syzygyDir() + "/" + t.name + ".rtbz");
    const std::string path = dir + "/" + t.name + ".rtbz";
    writeFile(dir + "/" + t.name + ".rtbw", readWholeFile(syzygyDir() + "/" + t.name + ".rtbw"));

    std::vector<std::string> damaged;
    std::string wrongMagic = original;
    wrongMagic[0] ^= 1;
    std::string badHeader = original;
    badHeader[6] = (char)0x0F;  // a piece code or group order that names nothing
    damaged = {wrongMagic, badHeader, original.substr(0, 40), original.substr(0, original.size() / 2),
               original.substr(0, 4), original.substr(0, 5 + (size_t)(rng() % 200))};
    for (int v = 0; v < 3; v++) damaged.push_back(original.substr(0, (size_t)(rng() % original.size())));
    for (int v = 0; v < 6; v++) {
      std::string changed = original;
      for (int i = 0, n = 1 + (int)(rng() % 6); i < n; i++) {
        const size_t at = (rng() & 1) ? rng() % 256 : rng() % changed.size();
        changed[at] = (char)(changed[at] ^ (char)(1 + rng() % 255));
      }
      damaged.push_back(changed);
    }
    for (size_t k = 0; k < damaged.size(); k++) {
      writeFile(path, damaged[k]);
      initTables(dir);
      testing::internal::CaptureStdout();
      int succeeded = 0;
      for (int round = 0; round < 2; round++)
        for (const std::string& fen : t.fens) {
          int success;
          const int v = probeDtzOf(fen, &success);
          succeeded += success != 0;
          EXPECT_TRUE(v >= -1100 && v <= 1100) << t.name << " copy " << k << ": " << v;
          if (!success) {
            EXPECT_LE(std::abs(v), 101) << t.name << " copy " << k;
          }
        }
      const std::string out = testing::internal::GetCapturedStdout();
      EXPECT_TRUE(out == "" || out == "Corrupted table.\n") << t.name << " copy " << k << ": " << out;
      if (k < 9) {
        EXPECT_EQ(out, "Corrupted table.\n") << t.name << " copy " << k;
      }
    }
  }
  removeTree(dir);
}
