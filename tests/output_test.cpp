// Goldens of the "info" and "bestmove" lines and of the console's thinking
// and best-move lines.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "board/fen.h"
#include "frontend/state.h"
#include "search/output.h"
#include "search/search.h"
#include "search/timecontrol.h"
#include "tests/search_support.h"

namespace {

const Move E2E4 = makeMoveWord(1, 12, 28);  // also e7e5 in Black's frame
const Move G1F3 = makeMoveWord(2, 6, 21);

// Zero-initialised, so length starts at 0 and every slot past the given moves stays 0; each move
// is appended at the current length.
PvLine lineOf(std::initializer_list<Move> moves) {
  PvLine l{};
  for (Move m : moves) l.moves[l.length++] = m;
  return l;
}

class OutputTest : public ::testing::Test {
 protected:
  // These fixed counters are the numbers the goldens print: depth 5, seldepth 9, 1234 nodes, 0
  // tablebase hits. The start time is set to now so the clock field stays small.
  void SetUp() override {
    prepareSearchEngine(1);
    setPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    totalNodes = 1234;
    totalTbHits = 0;
    engineState.winnerSelDepth = 9;
    mainThread.rootDepth = 5;
    timeControl.startMs = getTimeMs();
  }
  // The tests switch protocol mode and ponder permission, which are globals, so both go back to
  // their defaults here or the next test would inherit them.
  void TearDown() override {
    engineState.protocolMode = PROTOCOL_UCI;
    engineState.ponderAllowed = 0;
  }
  // Prints one info line with E2E4 as the root move and the given score, capturing stdout; the
  // score is narrowed to i16 as printInfo takes it.
  static std::string info(int score, const PvLine& l) {
    testing::internal::CaptureStdout();
    printInfo(&mainThread, {E2E4, (i16)score}, &l);
    // The time field depends on the clock.
    return std::regex_replace(testing::internal::GetCapturedStdout(), std::regex("time +[0-9]+"), "time T");
  }
  // Captures what printBestMove writes for the best move, the ponder move and the score.
  static std::string bestMove(Move m, Move ponder, int score = 0) {
    testing::internal::CaptureStdout();
    printBestMove({m, (i16)score}, ponder);
    return testing::internal::GetCapturedStdout();
  }
};

// The goldens show two line shapes. Mate scores become move counts: 19999 gives mate 1, 19997 mate
// 2, -19998 mate -1, -20000 mate 0; such lines drop seldepth and nps and put tbhits before time.
// Ordinary scores print as cp with seldepth and nps, and 15000 is still an ordinary score. The
// repeated E2E4 in the line prints as e7e5 because each ply is read in the next mover's frame.
TEST_F(OutputTest, UciInfoLines) {
  engineState.protocolMode = PROTOCOL_UCI;
  const PvLine pv = lineOf({E2E4, E2E4, G1F3});
  struct Case {
    int score;
    const char* expected;
  } cases[] = {
      {19999, "info depth  5 score mate  1 nodes       1234 tbhits 0 time T pv e2e4 e7e5 g1f3 \n"},
      {19997, "info depth  5 score mate  2 nodes       1234 tbhits 0 time T pv e2e4 e7e5 g1f3 \n"},
      {-19998, "info depth  5 score mate -1 nodes       1234 tbhits 0 time T pv e2e4 e7e5 g1f3 \n"},
      {-20000, "info depth  5 score mate  0 nodes       1234 tbhits 0 time T pv e2e4 e7e5 g1f3 \n"},
      {15000,
       "info depth  5 seldepth  9 score cp  15000 nodes       1234 time T nps 0 tbhits 0 pv e2e4 e7e5 g1f3 \n"},
      {-35, "info depth  5 seldepth  9 score cp    -35 nodes       1234 time T nps 0 tbhits 0 pv e2e4 e7e5 g1f3 \n"},
  };
  for (const Case& c : cases) EXPECT_EQ(info(c.score, pv), c.expected) << c.score;
}

TEST_F(OutputTest, NodesPerSecondAfterHalfASecond) {
  engineState.protocolMode = PROTOCOL_UCI;
  // The search is made to look 1000 ms old. The check reads back the printed time and derives the
  // expected rate from it, so a slow run still passes: at time 1000 the rate must be 2000000,
  // within 1.
  timeControl.startMs = getTimeMs() - 1000;
  totalNodes = 2000000;
  testing::internal::CaptureStdout();
  const PvLine pv = lineOf({E2E4});
  printInfo(&mainThread, {E2E4, 10}, &pv);
  const std::string out = testing::internal::GetCapturedStdout();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m, std::regex("time ([0-9]+) nps ([0-9]+) ")));
  const double ms = std::stod(m[1]), nps = std::stod(m[2]);
  EXPECT_NEAR(nps, 2000000 / ms * 1000, 1.0);
}

// The zero move prints nothing, and the move after it is still read in Black's frame, so the null
// does not flip the side. An empty line prints only the newline.
TEST_F(OutputTest, PvSkipsNullMovesWithoutChangingSide) {
  testing::internal::CaptureStdout();
  const PvLine pv = lineOf({E2E4, 0, E2E4});
  printPv(&mainThread, &pv);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "e2e4 e7e5 \n");
  testing::internal::CaptureStdout();
  const PvLine empty{};
  printPv(&mainThread, &empty);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n");
}

// Console thinking line: depth 5, score 19999, time 0 and 1234 nodes in fixed-width columns, then
// the line and a mate line. With postThinking off only mate lines are printed and other scores
// print nothing. The flag is set back to 1 at the end.
TEST_F(OutputTest, ConsoleThinkingAndMateLines) {
  engineState.protocolMode = PROTOCOL_CONSOLE;
  engineState.postThinking = 1;
  const PvLine pv = lineOf({E2E4});
  EXPECT_EQ(info(19999, pv).substr(0, 28), " 5  19999      0       1234 ");
  EXPECT_NE(info(19999, pv).find("e2e4 \nMate in 1 \n"), std::string::npos);
  EXPECT_NE(info(-19998, pv).find("Mated to 1 \n"), std::string::npos);
  engineState.postThinking = 0;
  EXPECT_EQ(info(19997, pv), "Mate in 2 \n");
  EXPECT_EQ(info(12, pv), "");
  engineState.postThinking = 1;
}

// A ponder move is printed only when pondering is allowed and the ponder move is nonzero. A zero
// best move prints 0000 whatever the ponder move is.
TEST_F(OutputTest, UciBestMoveForms) {
  engineState.protocolMode = PROTOCOL_UCI;
  setPosition("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");  // after e2e4
  engineState.ponderAllowed = 1;
  EXPECT_EQ(bestMove(E2E4, E2E4), "bestmove e2e4 ponder e7e5\n");
  EXPECT_EQ(bestMove(E2E4, 0), "bestmove e2e4\n");
  EXPECT_EQ(bestMove(0, E2E4), "bestmove 0000\n");
  engineState.ponderAllowed = 0;
  EXPECT_EQ(bestMove(E2E4, E2E4), "bestmove e2e4\n");
}

// Knps is nodes over thinking milliseconds: 123456 / 100 gives 1234. With lastThinkMs at 0 it
// prints 0 rather than dividing. With no ponder move the Pondermove field is left out.
TEST_F(OutputTest, ConsoleBestMoveForms) {
  engineState.protocolMode = PROTOCOL_CONSOLE;
  setPosition("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  totalNodes = 123456;
  lastThinkMs = 100;
  EXPECT_EQ(bestMove(E2E4, E2E4, 31), "Bestmove: e2e4   Score: 31   Pondermove: e7e5   Knps: 1234 tbhits: 0\n");
  lastThinkMs = 0;
  EXPECT_EQ(bestMove(E2E4, 0, -5), "Bestmove: e2e4   Score: -5    Knps: 0 tbhits: 0\n");
}

// The percentage is first fail highs over fail highs: 3 / 4 prints as 75.00%. rfind at 0 returning
// 0 means the output begins with the given text. The counters are global, so they are reset before
// and after.
TEST_F(OutputTest, StatsBlockPrintsEveryCounter) {
  resetStats();
  failHighs = 4;
  firstFailHighs = 3;
  testing::internal::CaptureStdout();
  printStats();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("\nSTATS_ON\nfailHighs:                   4\n", 0), 0u);
  EXPECT_NE(out.find("firstFailHighs:              3   75.00%\n\n"), std::string::npos);
  resetStats();
}

}  // namespace
