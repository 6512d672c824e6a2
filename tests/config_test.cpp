// The configuration reader: defaults, ranges and table sizes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/config/config.h"
#include "frontend/state.h"
#include "tests/process.h"

namespace {

// Saves and restores the two global records around each test.
class Config : public ::testing::Test {
 protected:
  void SetUp() override {
    // EngineState is copied as raw bytes into aligned storage and back in TearDown, while
    // TimeControl is copied by plain assignment.
    memcpy(savedState_, (const void*)&engineState, sizeof engineState);
    savedTime_ = timeControl;
    dir_ = makeTempDir();
    path_ = dir_ + "/tarvelion.ini";
  }
  void TearDown() override {
    memcpy((void*)&engineState, savedState_, sizeof engineState);
    timeControl = savedTime_;
    removeTree(dir_);
  }
  // Reads `content` as the configuration file; returns what was printed.
  std::string load(const std::string& content) {
    writeFile(path_, content);
    return loadPath(path_);
  }
  std::string loadPath(const std::string& path) {
    testing::internal::CaptureStdout();
    readConfig(path.c_str());
    return testing::internal::GetCapturedStdout();
  }
  alignas(EngineState) unsigned char savedState_[sizeof(EngineState)];
  TimeControl savedTime_;
  std::string dir_, path_;
};

TEST_F(Config, MissingFileGivesTheDefaults) {
  // With no file the only output is the thread count line, here the default of 2.
  EXPECT_EQ(loadPath(dir_ + "/absent.ini"), "Thread allocated for lazySMP: 2\n");
  EXPECT_EQ(engineState.maxDepth, 64);
  EXPECT_EQ(engineState.threadCount, 2);
  EXPECT_EQ(engineState.postThinking, 1);
  EXPECT_EQ(engineState.hashSizeMB, 256);
  EXPECT_EQ(engineState.largePages, 0);
  EXPECT_EQ(engineState.hashEntries, 16777216u);
  EXPECT_EQ(engineState.hashPawnEntries, 262144u);
  EXPECT_EQ(engineState.hashEvalSizeMB, 128);
  EXPECT_EQ(engineState.hashEvalEntries, 8388608u);
  EXPECT_EQ(engineState.hashQSizeMB, 128);
  EXPECT_EQ(engineState.hashQEntries, 8388608u);
  EXPECT_STREQ(engineState.bookFile, "Quorvane_12.9c.bin");
  EXPECT_EQ(engineState.bookEnabled, 1);
  EXPECT_EQ(engineState.randBook, 0);
  EXPECT_EQ(engineState.syzygyEnabled, 1);
  EXPECT_STREQ(engineState.dtzPath, "");
  EXPECT_STREQ(engineState.wdlPath, "");
  EXPECT_EQ(engineState.syzygyMen, 5);
  const TimeControl& t = timeControl;
  const i32 got[] = {t.suddenDeath, t.moreTime, t.lessTime, t.fastGame, t.fastOpening, t.maxTime,
                     t.movesToGo,   t.increment, t.myTime, t.oppTime,  t.timeForMove};
  const i32 want[] = {20, 5, 5, 5, 15, 720000, 0, 0, 720000, 0, 720000};
  // The two arrays pair fields by position, so a failure names the field's index.
  for (int i = 0; i < 11; i++) EXPECT_EQ(got[i], want[i]) << "field " << i;
}

struct RangeCase {
  const char* section;
  const char* line;
  i32 (*field)();
  i32 expected;
};

TEST_F(Config, OutOfRangeValuesTakeTheirFixedValues) {
  auto maxDepth = [] { return (i32)engineState.maxDepth; };
  auto threads = [] { return (i32)engineState.threadCount; };
  auto hash = [] { return engineState.hashSizeMB; };
  auto men = [] { return engineState.syzygyMen; };
  auto eval = [] { return engineState.hashEvalSizeMB; };
  auto hashQ = [] { return engineState.hashQSizeMB; };
  auto pawn = [] { return (i32)engineState.hashPawnEntries; };
  auto opening = [] { return timeControl.fastOpening; };
  auto more = [] { return timeControl.moreTime; };
  auto less = [] { return timeControl.lessTime; };
  auto fast = [] { return timeControl.fastGame; };
  auto sudden = [] { return timeControl.suddenDeath; };
  // Some values out of range return the default (MaxDepth=0 gives 64), but a bad Thread value
  // gives 1 rather than its default 2, while an empty one gives 2; HashSize accepts hex, and
  // 4294967297 does not wrap to 1.
  const RangeCase cases[] = {
      {"ENGINE", "MaxDepth=0", maxDepth, 64},     {"ENGINE", "MaxDepth=65", maxDepth, 64},
      {"ENGINE", "MaxDepth=1", maxDepth, 1},      {"ENGINE", "MaxDepth=-1", maxDepth, 64},
      {"ENGINE", "Thread=0", threads, 1},         {"ENGINE", "Thread=25", threads, 1},
      {"ENGINE", "Thread=24", threads, 24},       {"ENGINE", "Thread=abc", threads, 1},
      {"ENGINE", "Thread=", threads, 2},          {"ENGINE", "HashSize=0", hash, 256},
      {"ENGINE", "HashSize=8193", hash, 256},     {"ENGINE", "HashSize=0x2000", hash, 8192},
      {"ENGINE", "HashSize=4294967297", hash, 256}, {"ENGINE", "HashEvalSize=1025", eval, 128},
      {"ENGINE", "HashQSize=1024", hashQ, 1024},  {"ENGINE", "HashPawnSize=25", pawn, 262144},
      {"ENGINE", "HashPawnSize=24", pawn, 1048576},
      {"TABLEBASE", "SyzygyMen=2", men, 5},       {"TABLEBASE", "SyzygyMen=8", men, 5},
      {"TABLEBASE", "SyzygyMen=7", men, 7},       {"TIME", "FastOpening=4", opening, 15},
      {"TIME", "MoreTime=16", more, 5},           {"TIME", "LessTime=15", less, 15},
      {"TIME", "FastGame=5", fast, 5},            {"TIME", "SuddenDeath=41", sudden, 20},
      {"TIME", "SuddenDeath=10", sudden, 10},
  };
  for (const RangeCase& c : cases) {
    // Each case loads a file of one section header and one line.
    load(std::string("[") + c.section + "]\n" + c.line + "\n");
    EXPECT_EQ(c.field(), c.expected) << c.line;
  }
}

TEST_F(Config, ThreadLinePrintsTheStoredCount) {
  EXPECT_EQ(load("[ENGINE]\nThread=25\n"), "Thread allocated for lazySMP: 1\n");
  // Spaces around the equals sign and a trailing ";" comment are accepted.
  EXPECT_EQ(load("[ENGINE]\nThread = 7 ; seven\n"), "Thread allocated for lazySMP: 7\n");
}

TEST_F(Config, StringsAndSwitches) {
  std::string longName(150, 'b');
  // Book, RandBook and PostThinking take word values, the key names are matched case-insensitively
  // (dtzPath for the DTZ path), and a colon works as the separator.
  load("[BOOK]\nBookFile=" + longName + "\nBook=no\nRandBook=yes\n[TABLEBASE]\nSyzygy=0\ndtzPath = /tb/dtz\n"
       "wdlPath: /tb/wdl\n[ENGINE]\nPostThinking=false\n");
  // A 150-character file name is kept only to its first 99 characters.
  EXPECT_EQ(std::string(engineState.bookFile), longName.substr(0, 99));
  EXPECT_EQ(engineState.bookEnabled, 0);
  EXPECT_EQ(engineState.randBook, 1);
  EXPECT_EQ(engineState.syzygyEnabled, 0);
  EXPECT_STREQ(engineState.dtzPath, "/tb/dtz");
  EXPECT_STREQ(engineState.wdlPath, "/tb/wdl");
  EXPECT_EQ(engineState.postThinking, 0);
  // An empty string value is the empty text, not the default.
  load("[BOOK]\nBookFile=\n");
  EXPECT_STREQ(engineState.bookFile, "");
}

TEST(ConfigSizes, EntriesFromMegabytes) {
  const struct {
    u64 mb, entries;
  } cases[] = {{256, 16777216}, {300, 16777216}, {1, 1048576},  {2, 1048576},     {3, 1048576},
               {4, 262144},     {5, 262144},     {128, 8388608}, {8192, 536870912}, {0, 1048576}};
  for (const auto& c : cases) EXPECT_EQ(hashEntriesFromMB(c.mb), c.entries) << c.mb;
  // Absurd sizes stay a power of two instead of overflowing.
  u64 huge = hashEntriesFromMB(~u64(0));
  // Only the power-of-two shape is checked for the largest input, not a count.
  EXPECT_EQ(huge & (huge - 1), 0u);
}

// Large-page size in MiB as the kernel reports it, or 0 when unknown.
i32 kernelLargePageMB() {
  // Reads the Hugepagesize line and shifts kB down by 10 to MiB, so 2048 kB gives 2; without the
  // line kb stays 0 and so does the result.
  FILE* f = fopen("/proc/meminfo", "r");
  if (!f) return 0;
  char line[256];
  long kb = 0;
  while (fgets(line, sizeof line, f))
    if (sscanf(line, "Hugepagesize: %ld kB", &kb) == 1) break;
  fclose(f);
  return (i32)(kb >> 10);
}

TEST(ConfigSizes, LargePageRoundingUsesTheKernelPageSize) {
  i32 page = kernelLargePageMB();
  if (page <= 0) GTEST_SKIP() << "no large-page size in /proc/meminfo";
  for (i32 mb : {1, 2, 3, 257, 8192}) {
    // The rounded size must be a multiple of the page, not above the request, and less than one
    // page below it.
    u32 r = largePageRoundMB(mb);
    EXPECT_EQ(r % (u32)page, 0u) << mb;
    EXPECT_LE(r, (u32)mb);
    EXPECT_GT(r + (u32)page, (u32)mb);
  }
  if (page == 2) {
    EXPECT_EQ(largePageRoundMB(257), 256u);
  }
}

TEST_F(Config, LargePagesRoundTheMainTable) {
  load("[ENGINE]\nHashSize=257\nLargePages=1\n");
  EXPECT_EQ(engineState.hashSizeMB, 257);
  EXPECT_EQ(engineState.largePages, 1);
  // With large pages the entry count is that of the rounded size, less 4; with 2 MiB pages 257
  // rounds to 256, whose 16777216 entries become 16777212.
  EXPECT_EQ(engineState.hashEntries, hashEntriesFromMB(largePageRoundMB(257)) - 4);
  if (kernelLargePageMB() == 2) {
    EXPECT_EQ(engineState.hashEntries, 16777212u);
  }
  // A size below one large page still gives a usable table.
  load("[ENGINE]\nHashSize=1\nLargePages=1\n");
  EXPECT_GT(engineState.hashEntries, 0u);
}

}  // namespace
