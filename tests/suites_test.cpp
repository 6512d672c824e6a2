// The built-in test suites, the evaluation breakdown table and the
// reduction-table generator.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "eval/evaltable.h"
#include "frontend/state.h"
#include "frontend/suites.h"
#include "search/lmrtable.h"
#include "search/thread.h"
#include "tests/engine_session.h"
#include "tests/search_support.h"
#include "tests/test_support.h"

namespace {

// getline drops each newline. A final newline therefore adds no entry, while "\n\n" leaves one
// empty line at the end.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

size_t count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  // The search restarts one character past each match, so overlapping matches are counted.
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
  return n;
}

TEST(PerftRoot, DepthZeroIsOneLeaf) {
  ASSERT_NE(resetGame(), nullptr);
  // Depth 0 counts the root itself as one leaf.
  EXPECT_EQ(perftRoot(0), 1u);
  EXPECT_EQ(perftRoot(1), 20u);
  EXPECT_EQ(perftRoot(3), 8902u);
  ASSERT_NE(resetGame("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"), nullptr);
  EXPECT_EQ(perftRoot(0), 1u);
  EXPECT_EQ(perftRoot(4), 43238u);
}

// The published counts of the benchmark rows, at a depth that runs fast.
TEST(PerftRoot, BenchRowsAtLowDepth) {
  const u64 depth3[PERFT_ROWS] = {8902, 97862, 2812, 9467, 53392, 89890};
  const u64 depth2[PERFT_ROWS] = {400, 2039, 191, 264, 1352, 2079};
  for (int i = 0; i < PERFT_ROWS; i++) {
    ASSERT_NE(resetGame(perftTable[i].fen), nullptr) << perftTable[i].fen;
    EXPECT_EQ(perftRoot(2), depth2[i]) << perftTable[i].fen;
    EXPECT_EQ(perftRoot(3), depth3[i]) << perftTable[i].fen;
  }
}

// Each side has 36 rows: 1 + 1 + 1 + 1 + 1 + 28 + 1 + 1 + 1. That makes 73 rows with the final
// empty one.
TEST(EvalTable, AllCellsZeroAndFixedWidths) {
  testing::internal::CaptureStdout();
  printEvalTable();
  std::string out = testing::internal::GetCapturedStdout();
  std::vector<std::string> rows = lines(out);
  // Per side: empty line, title, dashes, header, dashes, 28 terms, dashes,
  // total, dashes; then one empty line.
  ASSERT_EQ(rows.size(), 2u * 36 + 1);
  EXPECT_EQ(rows[1], "Side to move");
  EXPECT_EQ(rows[37], "Opponent");
  EXPECT_EQ(rows[3], "| Piece         |  Pawn|Knight|Bishop|  Rook| Queen|  King|Others|");
  EXPECT_EQ(rows[5], "| Material      |     0|     0|     0|     0|     0|     .|     .|");
  EXPECT_EQ(rows[14], "| Chain         |     0|     .|     .|     .|     .|     .|     .|");
  EXPECT_EQ(rows[32], "| Pinned        |     .|     .|     .|     .|     .|     .|     0|");
  for (int side = 0; side < 2; side++) {
    int base = side * 36;
    // The label cell is 17 characters and each column adds 7. Seven columns give 66 and the
    // total's eight give 73.
    for (int i = base + 2; i <= base + 32; i++) EXPECT_EQ(rows[i].size(), 66u) << rows[i];
    for (int i = base + 33; i <= base + 35; i++) EXPECT_EQ(rows[i].size(), 73u) << rows[i];
    EXPECT_EQ(rows[base + 34], "| Total         |     0|     0|     0|     0|     0|     0|     0|     0|");
  }
  EXPECT_EQ(rows.back(), "");
  // Every numeric cell is 0 (the label column may hold digits).
  for (const std::string& r : rows) {
    if (r.size() <= 17) continue;
    // Scanning starts at 17 to skip the label column.
    EXPECT_EQ(r.find_first_of("123456789", 17), std::string::npos) << r;
  }
}

TEST(LmrGenerator, EdgeCells) {
  // Rows and columns 0 and 1: logarithms of 0 and 1.
  for (int plane = 0; plane < 2; plane++)
    for (int i = 0; i < 64; i++)
      for (int j : {0, 1}) {
        EXPECT_EQ(lmrGeneratedValue(plane, i, j), 0);
        EXPECT_EQ(lmrGeneratedValue(plane, j, i), 0);
      }
  const u8 row9[] = {0, 0, 0, 0, 1};
  for (int m = 0; m < 5; m++) EXPECT_EQ(lmrGeneratedValue(1, 9, m), row9[m]) << m;
  EXPECT_EQ(lmrGeneratedValue(0, 63, 63), 8);  // floor 7.96, raised by one
  EXPECT_EQ(lmrGeneratedValue(1, 63, 63), 5);
  // Plane 0 never holds 3: values above 2 are raised.
  for (int d = 0; d < 64; d++)
    for (int m = 0; m < 64; m++) EXPECT_NE(lmrGeneratedValue(0, d, m), 3);
}

TEST(LmrGenerator, PrintsTheTableText) {
  testing::internal::CaptureStdout();
  generateLmrTable();
  std::string out = testing::internal::GetCapturedStdout();
  std::vector<std::string> rows = lines(out);
  // There is one header row, then 67 rows per plane (open brace, 64 depth rows, close, blank row)
  // and a closing brace. Plane 1 starts at 68, so depth 9 sits at 78.
  ASSERT_EQ(rows.size(), 1u + 2 * 67 + 1);
  EXPECT_EQ(rows[0], "static const int CT_LMR_R[2][64][64]={");
  EXPECT_EQ(rows[1], "{");
  EXPECT_EQ(rows[66], "},");
  EXPECT_EQ(rows[67], "");
  EXPECT_EQ(rows.back(), "}");
  // Plane 1, depth 9.
  EXPECT_EQ(rows[68 + 1 + 9].rfind("{0,0,0,0,1,", 0), 0u) << rows[78];
  // Plane 0, depth 63 ends with 8 and no comma before the brace.
  EXPECT_EQ(rows[2 + 63].substr(rows[65].size() - 4), ",8},");
  EXPECT_EQ(lmrGenerated[0][63][63], 8);
  EXPECT_EQ(lmrGenerated[1][9][4], 1);
}

TEST(MoveOrderTest, TenShortSearches) {
  prepareSearchEngine(1);
  clearSearchState();
  // Console mode selects moveOrderTest's report format. It is set back to UCI afterwards for later
  // tests.
  engineState.protocolMode = PROTOCOL_CONSOLE;
  engineState.maxDepth = 64;
  testing::internal::CaptureStdout();
  moveOrderTest(10);  // 0.1 s per position
  std::string out = testing::internal::GetCapturedStdout();
  engineState.protocolMode = PROTOCOL_UCI;

  EXPECT_EQ(timeControl.maxTime, 10);
  // moveOrderTest leaves a 10 cs limit behind, so it is reset to unlimited here.
  timeControl.maxTime = TIME_UNLIMITED;
  for (int i = 1; i <= 10; i++)
    EXPECT_NE(out.find("Pos" + std::to_string(i) + " moveOrderRatio: 0.00%\n"), std::string::npos) << out;
  EXPECT_EQ(count(out, "Bestmove: "), 10u);
  EXPECT_NE(out.find("bestmove b5b4, founded: "), std::string::npos);
  EXPECT_NE(out.find("bestmove d4e6, founded: "), std::string::npos);
  EXPECT_NE(out.find("Average moveOrderRatio: 0.00%\nAverage depth:          "), std::string::npos) << out;
  size_t last = out.find("bestmove founded:       ");
  ASSERT_NE(last, std::string::npos);
  int found = std::stoi(out.substr(last + 24));
  EXPECT_GE(found, 0);
  EXPECT_LE(found, 10);
  EXPECT_NE(out.find("founded: " + std::to_string(found) + "/10\n\n"), std::string::npos);
  // The engine's move in the last position is on the game record.
  EXPECT_EQ(mainThread.currentPosition - mainThread.positionStack, 1);
}

// Full perft depths of the six benchmark rows: about ten seconds.
TEST(ConsoleSuitesSlow, BenchMatchesEveryCount) {
  EngineSession s("console");
  ASSERT_TRUE(s.ready());
  // This allows the full benchmark up to 300000 in the session's wait unit.
  std::string out = s.command("bench", 300000);
  EXPECT_EQ(out.rfind("Running performance test. . .\n\nTested position:    rnbqkbnr/", 0), 0u) << out;
  std::vector<std::string> rows = lines(out);
  int checked = 0;
  for (size_t i = 0; i + 2 < rows.size(); i++) {
    if (rows[i].rfind("Expected value:     ", 0) != 0) continue;
    // From column 20 on, the expected and calculated counts must be equal text.
    EXPECT_EQ(rows[i].substr(20), rows[i + 1].substr(20)) << rows[i - 1];
    EXPECT_EQ(rows[i + 1].rfind("Calculated value:   ", 0), 0u);
    EXPECT_EQ(rows[i + 2].rfind("Elapsed time:       ", 0), 0u);
    checked++;
  }
  EXPECT_EQ(checked, PERFT_ROWS);
  EXPECT_NE(out.find(std::string(79, '-') + "\nTotal nodes:        1361558651\nRaw nodes/s:        "),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\nTotal elapsed time: "), std::string::npos);
  // The last row stays set up.
  EXPECT_EQ(s.command("getboard"),
            "FEN: r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - \n\n");
}

}  // namespace
