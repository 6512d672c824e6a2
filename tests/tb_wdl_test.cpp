// The win/draw/loss probe on the real tables: known results, the symmetries
// of the board, agreement with the values of the children, cursed results,
// positions the tables cannot answer, and loading from several threads.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "board/fen.h"
#include "board/legality.h"
#include "board/movegen.h"
#include "board/position.h"
#include "tablebase/material.h"
#include "tablebase/registry.h"
#include "tablebase/wdl.h"
#include "tests/engine_session.h"
#include "tests/process.h"
#include "tests/tb_support.h"

namespace {

class TbWdl : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveRealTables()) GTEST_SKIP() << "Syzygy tables not found in " << syzygyDir() << " (set TARVELION_DATA)";
    initTables(syzygyDir());
  }
};

}  // namespace

TEST_F(TbWdl, KnownResults) {
  struct Case {
    const char* fen;
    int wdl;
  } cases[] = {
      {"k7/7Q/1K6/8/8/8/8/8 w - - 0 1", 2},          // mate in one
      {"k7/2Q5/2K5/8/8/8/8/8 b - - 0 1", 0},         // stalemate
      {"8/8/8/8/8/8/1Q6/k6K b - - 0 1", 0},          // the king takes the queen
      {"8/8/8/8/B7/N7/K2k4/8 b - - 0 1", -2},        // KBN mate ahead
      {"8/8/8/8/B7/N7/K2k4/8 w - - 0 1", 2},
      {"8/8/8/4k3/8/8/8/4K2R w - - 0 1", 2},         // KRvK, no castling rights in the FEN
      {"8/8/8/4k3/8/8/8/4K2R b - - 0 1", -2},
      {"8/8/8/4k3/8/8/8/4KQ2 b - - 0 1", -2},
      {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", 2},        // the king in front of its pawn
      {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", -2},
      {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", 0},        // the defender in front: drawn
      {"7k/8/7K/7P/8/8/8/8 w - - 0 1", 0},           // rook pawn
      {"7k/8/7K/7P/8/8/8/8 b - - 0 1", 0},
      {"8/8/8/8/8/8/8/K1k5 w - - 0 1", 0},           // bare kings, no table
      {"8/8/8/8/8/8/1pK5/k7 w - - 0 1", -2},         // KvKP: b1 is guarded by the king
      {"8/8/8/8/3k4/8/8/KBN5 w - - 0 1", 2},
      {"8/5B2/2k5/B7/8/8/4n3/K7 b - - 0 1", -1},     // KBBvKN: a win that the 50-move rule spoils
      {"k7/8/8/2b5/6N1/2Kb4/8/8 b - - 0 1", 1},
      {"8/8/6P1/1p3K2/8/2p5/8/3k4 b - - 0 1", 1},    // KPPvKP
      {"8/7K/3p1k2/3p4/6P1/8/8/8 w - - 0 1", -1},
  };
  for (const Case& c : cases) {
    int success = -1;
    EXPECT_EQ(probeFen(c.fen, &success), c.wdl) << c.fen;
    EXPECT_NE(success, 0) << c.fen;
  }
}

namespace {

int sign(int v) { return (v > 0) - (v < 0); }

// True when every capture and promotion sequence from pos ends in material
// that has a table (or in bare kings): only then can the capture search of
// the probe answer.
bool tacticsStayInTables(Position* pos) {
  MoveEntry list[MAX_MOVES];
  MoveEntry* end = genCaptures(pos, list);
  for (MoveEntry* e = list; e < end; e++) {
    if (isMoveIllegal(pos, e->move) || moveKind(e->move) == KIND_EN_PASSANT) continue;
    Position* child = makeMove(pos, e->move);
    const u64 key = egtbMaterialKey(child, 0);
    if (key != egtbBareKingsKey() && !egtbLookup(key)) return false;
    if (!tacticsStayInTables(child)) return false;
  }
  return true;
}

struct SweepStats {
  int positions = 0;
  int rootsChecked = 0;  // roots whose every child had a table
  std::map<int, int> values;  // WDL value -> count
};

// Random legal positions of every registered table, both colour
// assignments. For each: the colour-swapped mirror gives the same value, a
// pawnless one gives it under all eight symmetries of the board, and the
// sign of the value is the best over the legal moves of the negated sign of
// the child's value (a root whose children reach a material without a table
// is skipped). Returns per-table statistics.
std::map<std::string, SweepStats> sweep(int perTable, u64 seed) {
  std::mt19937_64 rng(seed);
  std::map<std::string, SweepStats> stats;
  ProbeBoard board, twin;
  for (const std::string& name : registeredNames()) {
    SweepStats& st = stats[name];
    const bool pawnless = name.find('P') == std::string::npos;
    int attempts = 0;
    while (st.positions < perTable && attempts++ < perTable * 50) {
      const Placement p = randomPlacement(name, rng() & 1, rng);
      Position* pos = board.load(placementFen(p));
      if (!pos) continue;  // illegal placement
      st.positions++;
      int success;
      const int v = egtbProbeWdl(pos, &success);
      // Only a capture or promotion into material without a table, tried
      // before a capture settles the value, may fail the probe.
      if (tacticsStayInTables(pos)) {
        EXPECT_NE(success, 0) << placementFen(p);
      }
      if (!success) continue;
      st.values[v]++;

      std::vector<Placement> twins = {colourMirror(p)};
      for (int sym = 1; pawnless && sym < 8; sym++) {
        twins.push_back(boardSymmetry(p, sym));
        twins.push_back(colourMirror(boardSymmetry(p, sym)));
      }
      for (const Placement& t : twins) {
        int twinSuccess;
        EXPECT_EQ(egtbProbeWdl(twin.load(placementFen(t)), &twinSuccess), v) << placementFen(p) << " twin " << placementFen(t);
        EXPECT_NE(twinSuccess, 0) << placementFen(t);
      }

      MoveEntry list[MAX_MOVES];
      MoveEntry* end = genLegalMoves(pos, list);
      int best = -3;
      bool complete = true;
      for (MoveEntry* e = list; e < end && complete; e++) {
        Position* child = makeMove(pos, e->move);
        int childSuccess;
        const int w = egtbProbeWdl(child, &childSuccess);
        if (!childSuccess) complete = false;
        best = std::max(best, -sign(w));
      }
      if (!complete) continue;
      if (end == list) best = kingAttackers(pos) ? -1 : 0;  // mate or stalemate
      st.rootsChecked++;
      EXPECT_EQ(sign(v), best) << placementFen(p) << " value " << v;
    }
  }
  return stats;
}

}  // namespace

TEST_F(TbWdl, SymmetriesAndChildrenAgree) {
  const auto stats = sweep(40, 20261217);
  ASSERT_EQ(stats.size(), 39u);
  for (const auto& [name, st] : stats) {
    EXPECT_EQ(st.positions, 40) << name;
    EXPECT_GT(st.rootsChecked, 0) << name;
  }
}

TEST_F(TbWdl, SymmetriesAndChildrenAgreeSlow) {
  const auto stats = sweep(1500, 7);
  for (const auto& [name, st] : stats) EXPECT_GT(st.rootsChecked, 100) << name;
}

// Both cursed tables hold wins and losses that the 50-move rule turns into
// draws, from either colour's view.
TEST_F(TbWdl, CursedResultsSlow) {
  std::mt19937_64 rng(11);
  ProbeBoard board;
  for (const char* name : {"KBBvKN", "KPPvKP"}) {
    std::map<int, int> seen;
    for (int i = 0; i < 2000000 && (seen[1] < 3 || seen[-1] < 3); i++) {
      Position* pos = board.load(placementFen(randomPlacement(name, rng() & 1, rng)));
      if (!pos) continue;
      int success;
      const int v = egtbProbeWdl(pos, &success);
      if (success) seen[v]++;
    }
    EXPECT_GE(seen[1], 3) << name;
    EXPECT_GE(seen[-1], 3) << name;
  }
}

namespace {

// Random legal positions of a material, both colour assignments.
std::vector<std::string> positionsOf(const std::string& name, int count, u64 seed) {
  std::mt19937_64 rng(seed);
  ProbeBoard board;
  std::vector<std::string> fens;
  while ((int)fens.size() < count) {
    const std::string fen = placementFen(randomPlacement(name, fens.size() & 1, rng));
    if (board.load(fen)) fens.push_back(fen);
  }
  return fens;
}

struct ProbeRun {
  std::string output;
  int succeeded = 0;
  bool inRange = true;
};

ProbeRun probeAll(const std::vector<std::string>& fens) {
  ProbeRun run;
  ProbeBoard board;
  testing::internal::CaptureStdout();
  for (const std::string& fen : fens) {
    int success;
    const int v = egtbProbeWdl(board.load(fen), &success);
    run.succeeded += success != 0;
    run.inRange = run.inRange && v >= -2 && v <= 2 && (success || v == 0);
  }
  run.output = testing::internal::GetCapturedStdout();
  return run;
}

}  // namespace

// A table file that is damaged, cut, removed, emptied or replaced by
// something that is not a regular file after start-up: its probes fail, the
// search can go on, and the message comes once.
TEST(TbWdlFiles, BadFilesFailTheirProbesOnce) {
  REQUIRE_REAL_TABLES();
  const std::string dir = makeTempDir();
  std::mt19937_64 rng(5);
  for (const char* name : {"KQvKR", "KPvKP", "KRPvKR"}) {
    const std::string original = readWholeFile(syzygyDir() + "/" + name + ".rtbw");
    const std::string path = dir + "/" + name + ".rtbw";
    const std::vector<std::string> fens = positionsOf(name, 40, rng());

    // The intact copy answers (captures into other tables fail: they are
    // not in this folder).
    writeFile(path, original);
    initTables(dir);
    const ProbeRun good = probeAll(fens);
    EXPECT_GT(good.succeeded, 0) << name;
    EXPECT_EQ(good.output, "") << name;

    struct Damage {
      std::string what;
      std::string content;  // file content at the first probe; "-" removes the file
      std::string message;
      int (*replace)(const char* path) = nullptr;  // puts something else in its place
    };
    std::string wrongMagic = original;
    wrongMagic[0] ^= 1;
    std::string badHeader = original;
    badHeader[5 + 3] = (char)0xEE;  // piece codes that name no piece of the table
    std::vector<Damage> damages = {
        {"wrong magic", wrongMagic, "Corrupted table.\n"},
        {"bad piece list", badHeader, "Corrupted table.\n"},
        {"cut in the header", original.substr(0, 40), "Corrupted table.\n"},
        {"cut in the data", original.substr(0, original.size() / 2), "Corrupted table.\n"},
        {"cut at 4 bytes", original.substr(0, 4), "Corrupted table.\n"},
        {"removed", "-", "Could not open " + path + " for reading.\n"},
        {"emptied", "", "CreateFileMapping() failed.\n"},
        {"a directory", "-", "Could not open " + path + " for reading.\n",
         [](const char* p) { return mkdir(p, 0700); }},
        {"a link to a device", "-", "Could not open " + path + " for reading.\n",
         [](const char* p) { return symlink("/dev/zero", p); }},
    };
    for (const Damage& d : damages) {
      removeTree(path);
      writeFile(path, original);
      initTables(dir);
      if (d.content == "-") {
        std::remove(path.c_str());
        if (d.replace) {
          ASSERT_EQ(d.replace(path.c_str()), 0) << d.what;
        }
      } else {
        writeFile(path, d.content);
      }
      const ProbeRun run = probeAll(fens);
      EXPECT_EQ(run.output, d.message) << name << ": " << d.what;
      EXPECT_EQ(run.succeeded, 0) << name << ": " << d.what;
      EXPECT_TRUE(run.inRange) << name << ": " << d.what;
      EgtbCounts counts;
      egtbNameCounts(name, counts);
      const EgtbEntry* e = egtbLookup(egtbCountsKey(counts, 0));
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->ready.load(), EGTB_FAILED) << name << ": " << d.what;
      EXPECT_EQ(e->data, nullptr) << "a failed table keeps no mapping";
      // Both colour orders lead to the same failed record.
      EXPECT_EQ(egtbLookup(egtbCountsKey(counts, 1)), e);
    }

    // Bytes changed at random: refused once, or read without a fault.
    removeTree(path);
    for (int v = 0; v < 8; v++) {
      std::string changed = original;
      for (int i = 0, n = 1 + (int)(rng() % 6); i < n; i++) {
        const size_t at = (rng() & 1) ? rng() % 256 : rng() % changed.size();
        changed[at] = (char)(changed[at] ^ (char)(1 + rng() % 255));
      }
      writeFile(path, changed);
      initTables(dir);
      const ProbeRun run = probeAll(fens);
      EXPECT_TRUE(run.output == "" || run.output == "Corrupted table.\n") << run.output;
      EXPECT_TRUE(run.inRange);
    }
  }
  removeTree(dir);
}

// Installations often hold the win/draw/loss files only.
TEST(TbWdlFiles, WinDrawLossFilesAlone) {
  REQUIRE_REAL_TABLES();
  const std::string dir = makeTempDir();
  for (const char* name : {"KQvK", "KRvK", "KPvK"})
    writeFile(dir + "/" + name + ".rtbw", readWholeFile(syzygyDir() + "/" + name + ".rtbw"));
  EXPECT_EQ(initTables(dir), "\nFound 3 tablebases.\n");
  int success;
  EXPECT_EQ(probeFen("8/8/8/4k3/8/8/8/4KQ2 w - - 0 1", &success), 2);
  EXPECT_EQ(success, 1);
  EXPECT_EQ(probeFen("4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", &success), -2);
  EXPECT_EQ(success, 1);
  removeTree(dir);
}

// Positions that no game reaches, or that the tables do not cover, fail the
// probe instead of reading a wrong or invalid index.
TEST_F(TbWdl, PositionsTheTablesCannotAnswer) {
  struct Case {
    const char* fen;
    const char* what;
  } cases[] = {
      {"8/8/8/4k3/8/8/8/4K2R w K - 0 1", "castling rights"},
      {"4k3/8/8/8/8/8/8/R3K3 b Q - 0 1", "castling rights, the other side to move"},
      {"8/8/8/4k3/8/8/8/5Q2 w - - 0 1", "no white king"},
      {"8/8/8/4k3/8/8/8/K1K2Q2 w - - 0 1", "two white kings"},
      {"8/8/8/8/8/8/8/Kk5Q w - - 0 1", "adjacent kings"},
      {"4k3/8/8/7Q/8/8/8/4K3 w - - 0 1", "the side not to move in check"},
      {"P3k3/8/8/8/8/8/8/4K3 w - - 0 1", "a pawn on the last rank"},
      {"4k3/8/8/8/8/8/8/p3K3 b - - 0 1", "a pawn on the first rank"},
      {"4k3/8/8/8/8/8/PPP5/4K3 w - - 0 1", "material without a table"},
      {"4k3/8/8/8/8/8/8/4KQQQ b - - 0 1", "more pieces than any table"},
  };
  ThreadData* t = new ThreadData{};
  for (const Case& c : cases) {
    t->currentPosition = t->positionStack;
    ASSERT_EQ(setBoardFromFenUnchecked(t, c.fen), 1) << c.fen;
    int success = -1;
    EXPECT_EQ(egtbProbeWdl(t->currentPosition, &success), 0) << c.what;
    EXPECT_EQ(success, 0) << c.what;
  }
  delete t;
}

// En passant: the tables know no en-passant square, the probe tries the
// capture itself. The value agrees with the best child either way.
TEST_F(TbWdl, EnPassantCapturesCount) {
  const char* fens[] = {
      "8/8/8/3pP3/8/8/8/K1k5 w - d6 0 1",      // the capture draws or wins
      "8/8/8/k2pP3/8/8/8/K7 w - d6 0 1",
      "7k/8/8/8/3pP3/8/8/4K3 b - e3 0 1",
      "8/8/8/8/k2Pp3/8/8/7K b - d3 0 1",
      "8/8/8/8/3Pp3/4k3/8/K7 b - d3 0 1",
  };
  ProbeBoard board;
  for (const char* fen : fens) {
    Position* pos = board.load(fen);
    ASSERT_NE(pos, nullptr) << fen;
    ASSERT_LT(pos->epFile, 8) << fen << ": the en-passant square is kept";
    int success;
    const int v = egtbProbeWdl(pos, &success);
    ASSERT_NE(success, 0) << fen;
    MoveEntry list[MAX_MOVES];
    MoveEntry* end = genLegalMoves(pos, list);
    int best = -3;
    bool sawEp = false;
    for (MoveEntry* e = list; e < end; e++) {
      sawEp |= moveKind(e->move) == KIND_EN_PASSANT;
      int s;
      const int w = egtbProbeWdl(makeMove(pos, e->move), &s);
      ASSERT_NE(s, 0) << fen;
      best = std::max(best, -sign(w));
    }
    EXPECT_TRUE(sawEp) << fen;
    EXPECT_EQ(sign(v), best) << fen << " value " << v;
  }
  // Only the capture en passant wins here.
  int success;
  EXPECT_EQ(probeFen("8/8/8/8/k2Pp3/8/8/7K b - d3 0 1", &success), 2);
  EXPECT_EQ(probeFen("8/8/8/8/k2Pp3/8/8/7K b - - 0 1", &success), 0);
}

// The capture search makes its moves above the probed slot; at the top of
// the stack there is no room, and the probe fails instead of writing past it.
TEST_F(TbWdl, NoRoomAtTheTopOfTheStack) {
  ProbeBoard board;
  Position* pos = board.load("8/8/8/3k4/8/3r4/3Q4/3K4 w - - 0 1");  // Qxd3 exists
  ASSERT_NE(pos, nullptr);
  ThreadData& t = board.thread();
  const Position copy = *pos;
  Position* top = &t.positionStack[POSITION_STACK_SIZE - 1];
  *top = copy;
  Position* below = &t.positionStack[POSITION_STACK_SIZE - 8];
  *below = copy;
  int success;
  const int v = egtbProbeWdl(below, &success);
  EXPECT_NE(success, 0);
  EXPECT_EQ(egtbProbeWdl(top, &success), 0);
  EXPECT_EQ(success, 0);
  EXPECT_EQ(t.currentPosition, t.positionStack) << "the record beyond the stack is untouched";
  EXPECT_EQ(egtbProbeWdl(pos, &success), v);
  EXPECT_EQ(pos->move, copy.move) << "the probed record is left as it was";
}

// Several threads probe the same unloaded tables at once: each table is
// loaded once and every thread reads the same values.
TEST(TbWdlThreads, FirstLoadsFromManyThreads) {
  REQUIRE_REAL_TABLES();
  std::vector<std::string> fens;
  std::vector<int> expected;
  initTables(syzygyDir());
  for (const char* name : {"KQvKR", "KRPvKR", "KPPvKP", "KBBvKN", "KQRvKR", "KPvKP", "KNvKP"}) {
    for (const std::string& fen : positionsOf(name, 6, fens.size() + 1)) {
      int success;
      expected.push_back(probeFen(fen, &success));
      fens.push_back(success ? fen : "");
    }
  }
  for (int round = 0; round < 3; round++) {
    const std::string out = initTables(syzygyDir());  // every table unloaded again
    ASSERT_EQ(out, "\nFound 39 tablebases.\n");
    constexpr int THREADS = 6;
    std::atomic<int> ready{0}, mismatches{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; i++)
      threads.emplace_back([&, i] {
        ProbeBoard board;
        ready++;
        while (ready.load() < THREADS) {
        }
        for (size_t k = 0; k < fens.size(); k++) {
          const size_t j = (k + (size_t)i * 7) % fens.size();
          if (fens[j].empty()) continue;
          int success;
          const int v = egtbProbeWdl(board.load(fens[j]), &success);
          if (!success || v != expected[j]) mismatches++;
        }
      });
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0) << "round " << round;
  }
}
