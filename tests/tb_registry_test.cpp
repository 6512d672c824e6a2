// The tablebase registry: the scan of signatures, both material keys of
// every table, the count line, directory settings and the environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "board/position.h"
#include "tablebase/material.h"
#include "tablebase/registry.h"
#include "tests/engine_session.h"
#include "tests/process.h"
#include "tests/tb_support.h"

namespace {

// A folder holding a one-byte ".rtbw" file per name.
std::string folderWith(const std::vector<std::string>& names) {
  std::string dir = makeTempDir();
  // A one-byte body is enough here: the tests below expect every such file to be counted as found,
  // while an empty file is not.
  for (const std::string& n : names) writeFile(dir + "/" + n + ".rtbw", "x");
  return dir;
}

// Restores an environment variable when the test ends.
class EnvGuard {
 public:
  // Records whether the variable existed and its value, so the destructor can tell unset apart
  // from set to an empty string.
  explicit EnvGuard(const char* name) : name_(name) {
    const char* v = getenv(name);
    had_ = v != nullptr;
    if (had_) value_ = v;
  }
  ~EnvGuard() {
    // Restores the earlier state, so a test that sets or unsets either folder variable does not
    // leak into later tests.
    if (had_) setenv(name_, value_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Kept as a pointer, so the name must outlive the guard, which holds for the string literals
  // passed here.
  const char* name_;
  bool had_;
  std::string value_;
};

}  // namespace

TEST(TbRegistry, ScanNamesInOrder) {
  const auto& names = egtbScanNames();
  // The scan list has 510 signatures; the head and tail checks pin its order, not only its size.
  ASSERT_EQ(names.size(), 510u);
  const std::vector<std::string> head = {"KQvK", "KRvK", "KBvK", "KNvK", "KPvK", "KQvKQ", "KQvKR"};
  for (size_t i = 0; i < head.size(); i++) EXPECT_EQ(names[i], head[i]);
  EXPECT_EQ(names[508], "KNPPPvK");
  EXPECT_EQ(names[509], "KPPPPvK");

  std::set<std::string> distinct(names.begin(), names.end());
  EXPECT_EQ(distinct.size(), 510u);
  int withPawns = 0;
  // Splits the 510 names by whether they hold a pawn, so the two capacity constants must sum to
  // exactly 510.
  for (const std::string& n : names) withPawns += n.find('P') != std::string::npos;
  EXPECT_EQ(withPawns, TBMAX_PAWN);
  EXPECT_EQ(510 - withPawns, TBMAX_PIECE);
  // A family of two pairs never lists the second side's pair before the first's.
  EXPECT_TRUE(distinct.count("KRBvKQN") == 0 && distinct.count("KQNvKRB") == 1);
  EXPECT_TRUE(distinct.count("KRRvKQQ") == 0 && distinct.count("KQQvKRR") == 1);
}

TEST(TbRegistry, AllSignaturesRegisterAndEachIsFoundThroughBothKeys) {
  const auto& names = egtbScanNames();
  std::string dir = folderWith(names);
  EXPECT_EQ(initTables(dir), "\nFound 510 tablebases.\n");
  EXPECT_EQ(egtbPieceTableCount, TBMAX_PIECE);
  EXPECT_EQ(egtbPawnTableCount, TBMAX_PAWN);

  std::set<u64> keys;
  int symmetric = 0;
  for (const std::string& name : names) {
    EgtbCounts counts;
    egtbNameCounts(name.c_str(), counts);
    // Key 0 and key 1 are the two colour orders of one material; both must reach the same entry.
    const u64 key = egtbCountsKey(counts, 0), other = egtbCountsKey(counts, 1);
    const EgtbEntry* e = egtbLookup(key);
    ASSERT_NE(e, nullptr) << name;
    EXPECT_EQ(e, egtbLookup(other)) << name;
    EXPECT_EQ(e->key, key) << name;
    // A table counts as symmetric exactly when both orders give one key, as in KPvKP.
    EXPECT_EQ(e->symmetric, key == other) << name;
    // The name has one character per piece plus the 'v', so "KQvK" gives 3 pieces.
    EXPECT_EQ(e->pieceCount, name.size() - 1) << name;
    EXPECT_EQ(e->hasPawns, name.find('P') != std::string::npos) << name;
    symmetric += key == other;
    // No two materials share a key, in either colour order.
    EXPECT_TRUE(keys.insert(key).second) << name;
    // A symmetric material's single key is inserted once, so it is not taken for a duplicate.
    if (other != key) {
      EXPECT_TRUE(keys.insert(other).second) << name;
    }
  }
  EXPECT_EQ(symmetric, 20);
  int fullest = 0;
  // Counts the occupied slots of each bucket; the fullest count goes into the test report and must
  // stay within HSHMAX.
  for (const auto& bucket : egtbTableHash) {
    int used = 0;
    for (const EgtbHashSlot& slot : bucket) used += slot.entry != nullptr;
    fullest = std::max(fullest, used);
  }
  RecordProperty("fullestBucket", fullest);
  EXPECT_LE(fullest, HSHMAX);
  removeTree(dir);
}

TEST(TbRegistry, RecordFields) {
  std::string dir = folderWith({"KQvK", "KNNvK", "KRBvK", "KPvKP", "KPPvKP", "KPPvKR", "KPvK"});
  EXPECT_EQ(initTables(dir), "\nFound 7 tablebases.\n");
  struct Case {
    const char* name;
    int encType;  // -1 for a table with pawns
    int lead, other;
  } cases[] = {
      {"KQvK", 0, 0, 0},  {"KNNvK", 2, 0, 0},  {"KRBvK", 0, 0, 0}, {"KPvKP", -1, 1, 1},
      {"KPPvKP", -1, 1, 2}, {"KPPvKR", -1, 2, 0}, {"KPvK", -1, 1, 0},
  };
  for (const Case& c : cases) {
    EgtbCounts counts;
    egtbNameCounts(c.name, counts);
    const EgtbEntry* e = egtbLookup(egtbCountsKey(counts, 0));
    ASSERT_NE(e, nullptr) << c.name;
    // A freshly registered table has not been read yet.
    EXPECT_EQ(e->ready.load(), EGTB_UNLOADED);
    if (c.encType >= 0) {
      // The cast follows the case's encType: non-negative marks a table without pawns.
      EXPECT_EQ(static_cast<const EgtbPieceEntry*>(e)->encType, c.encType) << c.name;
    } else {
      const auto* p = static_cast<const EgtbPawnEntry*>(e);
      // In KPPvKP the expected lead is 1 and the other 2, so the lead count is not simply White's
      // pawns.
      EXPECT_EQ(p->pawns[0], c.lead) << c.name;
      EXPECT_EQ(p->pawns[1], c.other) << c.name;
    }
  }
  removeTree(dir);
}

TEST(TbRegistry, FolderSettings) {
  EnvGuard w("RTBWDIR"), z("RTBZDIR");
  // Both variables are cleared first because, when set, they take precedence over the folders
  // passed in.
  unsetenv("RTBWDIR");
  unsetenv("RTBZDIR");
  std::string dir = folderWith({"KQvK", "KRvK"});
  std::string empty = makeTempDir();
  // Files that cannot be tables: empty, a folder, a FIFO, a device, a
  // ".rtbz" alone.
  writeFile(empty + "/KQvK.rtbw", "");
  // A folder, a FIFO and a symlink to a device each bear a table name, and none of them may be
  // counted.
  mkdir((empty + "/KRvK.rtbw").c_str(), 0700);
  ASSERT_EQ(mkfifo((empty + "/KNvK.rtbw").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", (empty + "/KPvK.rtbw").c_str()), 0);
  writeFile(empty + "/KBvK.rtbz", "x");
  struct Case {
    std::string folder;
    const char* count;
  } cases[] = {
      {dir, "\nFound 2 tablebases.\n"},
      {empty, "\nFound 0 tablebases.\n"},
      {dir + "/does-not-exist", "\nFound 0 tablebases.\n"},
      {std::string(300, 'x'), "\nFound 0 tablebases.\n"},  // longer than any fixed buffer
  };
  // initTables returns the count line it printed, so each case compares that text.
  for (const Case& c : cases) EXPECT_EQ(initTables(c.folder), c.count) << c.folder;

  // Only the ".rtbw" folder decides what is registered.
  testing::internal::CaptureStdout();
  // egtbInit takes the ".rtbw" folder first and the ".rtbz" folder second.
  egtbInit(dir.c_str(), empty.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nFound 0 tablebases.\n");
  testing::internal::CaptureStdout();
  egtbInit(empty.c_str(), dir.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nFound 2 tablebases.\n");
  // The folder globals keep the paths as given, even the one holding no tables.
  EXPECT_EQ(egtbWdlDir, dir);
  EXPECT_EQ(egtbDtzDir, empty);
  removeTree(dir);
  removeTree(empty);
}

TEST(TbRegistry, EnvironmentOverridesTheFolders) {
  EnvGuard w("RTBWDIR"), z("RTBZDIR");
  std::string dir = folderWith({"KQvK"});
  // Paths of 99 and 100 characters naming the same folder.
  const std::string padded99 = dir + std::string(99 - dir.size(), '/');
  ASSERT_EQ(padded99.size(), 99u);
  // Per the cases, the 100-character path is ignored and both folders stay at the passed value.
  const std::string padded100 = padded99 + "/";
  const std::string other = makeTempDir();

  struct Case {
    const char* wdl;  // RTBWDIR, or null for unset
    const char* dtz;  // RTBZDIR, or null for unset
    std::string expected;
    std::string wdlDir, dtzDir;
  } cases[] = {
      {nullptr, nullptr, "\nFound 0 tablebases.\n", other, other},
      {padded99.c_str(), nullptr, "$WDLDIR loaded\n\nFound 1 tablebases.\n", padded99, other},
      {padded100.c_str(), nullptr, "\nFound 0 tablebases.\n", other, other},
      {nullptr, padded99.c_str(), "$DTZDIR loaded\n\nFound 0 tablebases.\n", other, padded99},
      {padded99.c_str(), padded99.c_str(), "$DTZDIR loaded\n$WDLDIR loaded\n\nFound 1 tablebases.\n", padded99,
       padded99},
      {"", nullptr, "$WDLDIR loaded\n\nFound 0 tablebases.\n", "", other},
  };
  for (const Case& c : cases) {
    // Each case sets or clears both variables, so no case inherits the previous one's environment.
    if (c.wdl) setenv("RTBWDIR", c.wdl, 1);
    else unsetenv("RTBWDIR");
    if (c.dtz) setenv("RTBZDIR", c.dtz, 1);
    else unsetenv("RTBZDIR");
    testing::internal::CaptureStdout();
    // Both arguments name the empty folder, so any table found comes from an environment override;
    // when both are set, the DTZ line prints before the WDL line.
    egtbInit(other.c_str(), other.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected) << (c.wdl ? c.wdl : "-") << " " << (c.dtz ? c.dtz : "-");
    EXPECT_EQ(egtbWdlDir, c.wdlDir);
    EXPECT_EQ(egtbDtzDir, c.dtzDir);
  }
  removeTree(dir);
  removeTree(other);
}

TEST(TbRegistry, RealFolderCount) {
  REQUIRE_REAL_TABLES();
  EXPECT_EQ(initTables(syzygyDir()), "\nFound 39 tablebases.\n");
  const std::vector<std::string> names = registeredNames();
  ASSERT_EQ(names.size(), 39u);
  EXPECT_EQ(names.front(), "KQvK");
  EXPECT_EQ(names.back(), "KPPvKP");
}

TEST(TbMaterial, KeysNamesAndSquares) {
  ProbeBoard board;
  struct Case {
    const char* fen;
    const char* name0;  // White's side first
    const char* name1;  // Black's side first
  } cases[] = {
      {"7Q/8/8/8/8/8/8/K1k5 w - - 0 1", "KQvK", "KvKQ"},
      {"6q1/8/8/8/8/8/8/K1k5 b - - 0 1", "KvKQ", "KQvK"},
      {"8/8/8/3q4/8/8/8/KRNk4 w - - 0 1", "KRNvKQ", "KQvKRN"},
      {"8/8/8/3q4/8/8/8/KRNk4 b - - 0 1", "KRNvKQ", "KQvKRN"},
      {"8/8/8/3NNN2/8/8/8/K1k5 w - - 0 1", "KNNNvK", "KvKNNN"},
      {"8/1p6/8/8/8/8/P7/K1k5 b - - 0 1", "KPvKP", "KPvKP"},
  };
  for (const Case& c : cases) {
    Position* pos = board.load(c.fen);
    ASSERT_NE(pos, nullptr) << c.fen;
    char name[EGTB_NAME_BYTES];
    // The second argument picks which side is written first; the side to move does not change the
    // name, as the fourth case shows.
    egtbMaterialName(pos, name, 0);
    EXPECT_STREQ(name, c.name0);
    egtbMaterialName(pos, name, 1);
    EXPECT_STREQ(name, c.name1);
    EgtbCounts counts;
    egtbNameCounts(c.name0, counts);
    // The key built from the position must equal the key built from the name's counts, in both
    // colour orders.
    EXPECT_EQ(egtbMaterialKey(pos, 0), egtbCountsKey(counts, 0)) << c.fen;
    EXPECT_EQ(egtbMaterialKey(pos, 1), egtbCountsKey(counts, 1)) << c.fen;
  }
  // Three white knights are keyed by ordinal, not by square.
  Position* pos = board.load("8/8/8/3NNN2/8/8/8/K1k5 w - - 0 1");
  EXPECT_EQ(egtbMaterialKey(pos, 0), zobristPieces[10][0] ^ zobristPieces[10][1] ^ zobristPieces[10][2] ^
                                         zobristPieces[14][0] ^ zobristPieces[6][0]);
  // The bare-kings key is the KNNN key without its three knight terms.
  EXPECT_EQ(egtbBareKingsKey(), zobristPieces[14][0] ^ zobristPieces[6][0]);

  // The squares are White's whoever is to move.
  for (const char* fen : {"8/8/8/3q4/8/8/8/KRNk4 w - - 0 1", "8/8/8/3q4/8/8/8/KRNk4 b - - 0 1"}) {
    pos = board.load(fen);
    // Squares come back as bitboards: a rook on B1 gives 1ULL << B1.
    EXPECT_EQ(egtbPieceSquares(pos, WHITE, ROOK), 1ULL << B1) << fen;
    EXPECT_EQ(egtbPieceSquares(pos, BLACK, QUEEN), 1ULL << D5) << fen;
    EXPECT_EQ(egtbPieceSquares(pos, BLACK, KING), 1ULL << D1) << fen;
    // Piece types 0 and 7 lie outside the range and give an empty set.
    EXPECT_EQ(egtbPieceSquares(pos, WHITE, 0), 0u);
    EXPECT_EQ(egtbPieceSquares(pos, WHITE, 7), 0u);
  }
}

// A folder path longer than any fixed path buffer of 256 bytes, file name
// included: registered and read in full.
TEST(TbRegistry, LongFolderPaths) {
  const std::string root = makeTempDir();
  std::string dir = root;
  while (dir.size() < 250) {
    // Each step appends a slash and up to 40 characters, ending at or just past 250; from 230 it
    // appends 21 to reach 251, so with "/KQvK.rtbw" the full path passes 256.
    dir += "/" + std::string(std::min<size_t>(40, 250 - dir.size()), 'd');
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0) << dir;
  }
  ASSERT_GE(dir.size(), 250u);
  const bool real = haveRealTables();
  // Without real tables a one-byte file still registers, but it is never probed.
  writeFile(dir + "/KQvK.rtbw", real ? readWholeFile(syzygyDir() + "/KQvK.rtbw") : "x");
  EXPECT_EQ(initTables(dir), "\nFound 1 tablebases.\n");
  EXPECT_EQ(egtbWdlDir, dir);
  if (real) {
    int success;
    // A probe result of 2 for this KQvK position shows the table was opened through the full long
    // path.
    EXPECT_EQ(probeFen("8/8/8/4k3/8/8/8/4KQ2 w - - 0 1", &success), 2);
    EXPECT_EQ(success, 1);
  }
  // Removing the root also removes the whole nested chain beneath it.
  removeTree(root);
}
