// The console's test-position words and diagnostics, driven over
// stdin/stdout of the real program.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/engine_session.h"

namespace {

// Here the constant already includes the blank line that follows getboard's answer.
const std::string START_FEN_OUT = "FEN: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - \n\n";
// perft accepts depths from 1, unlike "sd".
const std::string PERFT_DEPTH_ERROR = "Error (depth out of bound): Insert depth between 1 and 63\n\n";

class ConsoleWords : public ::testing::Test {
 protected:
  // "mink" reads the working directory's "selected.csv": here an empty one.
  ConsoleWords() : s_("console", smallIni(), {{"selected.csv", ""}}) {}
  std::string run(const std::string& line, int timeoutMs = 10000) { return s_.command(line, timeoutMs); }
  // Counts occurrences, stepping one character past each match so that overlapping matches count
  // too; an empty text gives 0.
  static size_t count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
    return n;
  }
  EngineSession s_;
};

// Overlapping words: the table order decides.
TEST_F(ConsoleWords, MatchingTableOrder) {
  struct Case {
    const char* line;
    std::string output;
    const char* fenAfter;  // getboard's text afterwards, or null
  };
  // A word that loads a test position prints only an empty line. fenAfter checks that position
  // with getboard, and cases with null skip the check.
  const Case cases[] = {
      {"pe", "\n", "FEN: 3k4/2pr4/1p4p1/p4p2/P4PP1/1PP1K3/8/3R4 w - - \n\n"},
      {"perpetual", "\n", "FEN: qn6/qn6/pp6/6k1/4R3/8/4R3/K7 w - - \n\n"},
      {"pe5", PERFT_DEPTH_ERROR, nullptr},  // "perft" by its first two letters, but no number
      {"pe 3", PERFT_DEPTH_ERROR, nullptr},
      {"stop", "\n", "FEN: 8/2k5/1pP5/p2K4/8/6P1/8/8 w - - \n\n"},
      {"stop ", "Error (movetime out of bound): Insert movetime > 0 \n\n", nullptr},  // "st"
      {"st 5", "\n", nullptr},
      {"c", "\n", "FEN: r5k1/1pp2rbp/3p2p1/3Pp3/2P1P1q1/1NN2pBb/P6P/R2QR1K1 w - - \n\n"},
      {"e", "\n", "FEN: r1b2rk1/2q1bppp/pp2p3/2npP3/1n3P1P/2NBBN2/PPPQ2P1/1K1R3R w - - \n\n"},
      {"p", "\n", "FEN: 8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - - \n\n"},
      {"eva", "\n", "FEN: rnbqkbnr/ppp1ppp1/8/3p3p/Q1P4P/8/PP1PPPP1/RNB1KBNR b KQkq - \n\n"},
      {"m1", "\n", "FEN: 5k2/8/6r1/5K2/8/8/7p/8 b - - \n\n"},
      {"n1", "\n", "FEN: 3rk2r/ppp2ppp/8/3Pp3/8/8/PPP2PPP/R3K2R w KQk d6 \n\n"},
      {"chain", "\n", "FEN: 5rk1/ppb2qpp/2p2n2/3p4/3Pp3/4PpP1/PPQN1P1P/2R3KB w - - \n\n"},
      {"size ", "Error (unknown command): size \n\n", nullptr},
      {"redx", "Error (unknown command): redx\n\n", nullptr},
      {"mink", "No position to evaluate in selected.csv\n\n", nullptr},  // an empty file
  };
  // The cases run in order in one session, so each loaded position replaces the one before it.
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.line), c.output) << c.line;
    if (c.fenAfter) {
      EXPECT_EQ(run("getboard"), c.fenAfter) << c.line;
    }
  }
}

TEST_F(ConsoleWords, QuiesceIsATestPositionAndOtherQLinesQuit) {
  // "quiesce" loads a position and prints a score and a quiescence score for it.
  std::string out = run("quiesce");
  EXPECT_NE(out.find("Score:      "), std::string::npos) << out;
  EXPECT_NE(out.find("\nQuiesce:    "), std::string::npos) << out;
  EXPECT_EQ(run("getboard"), "FEN: r1bqkbnr/pp1n1p2/2p1p2p/3p2p1/3P3B/2N2NP1/PPP1PP1P/R2QKB1R w KQkq - \n\n");
  // Any other line beginning with q, even this prefix of "quiesce", quits with status 0.
  s_.send("quiesc");
  EXPECT_EQ(s_.proc().waitExit(5000), 0);
}

// "stop" loads a position; it leaves the timer that "st" set.
TEST_F(ConsoleWords, StopIsNotTheTimeCommand) {
  run("st 1");
  run("sd 64");
  run("stop");
  // Because "stop" left the one-second limit in place, the search with depth 64 still ends in
  // time.
  std::string out = run("go", 15000);
  EXPECT_NE(out.find("Bestmove: "), std::string::npos) << out;
}

// A test word writes the current slot; the moves below it stay.
TEST_F(ConsoleWords, TestWordsLoadIntoTheCurrentSlot) {
  run("e2e4");
  run("killer");
  EXPECT_EQ(run("getboard"), "FEN: r3qrk1/pp2ppbp/6p1/1Np5/P7/2PP3P/1P2QPP1/R2R2K1 w - - \n\n");
  // The test word overwrote the slot holding the position after e2e4, so one undo lands on the
  // start position.
  run("undo");
  EXPECT_EQ(run("getboard"), START_FEN_OUT);
}

TEST_F(ConsoleWords, PinPrintsThePinnedPieces) {
  // Knight f2 pinned by the bishop on b6, bishop g2 by the rook on g7.
  EXPECT_EQ(run("pin"), "Pins: 24576\n\n");
}

TEST_F(ConsoleWords, SimScoresFourPositions) {
  // Four score lines plus the closing empty line make five newlines.
  std::string out = run("sim");
  for (int i = 1; i <= 4; i++) EXPECT_NE(out.find("Pos " + std::to_string(i) + " Score: "), std::string::npos) << out;
  EXPECT_EQ(count(out, "\n"), 5u) << out;
  EXPECT_EQ(run("getboard"), "FEN: 1kr3r1/ppp4p/q7/2b1Pp2/5Bn1/2N5/PPP1Q1PP/R3RK2 b - - \n\n");
}

TEST_F(ConsoleWords, IsDrawShowsThirtyEndings) {
  // There are thirty diagrams with scores: the first 21 under "DRAW!" and the last 9 under "NOT
  // DRAW!". The board is left on the last ending.
  std::string out = run("isDraw");
  EXPECT_EQ(out.rfind("DRAW!\n", 0), 0u) << out.substr(0, 200);
  size_t notDraw = out.find("NOT DRAW!\n");
  ASSERT_NE(notDraw, std::string::npos);
  EXPECT_EQ(count(out.substr(0, notDraw), "Score: "), 21u);
  EXPECT_EQ(count(out.substr(notDraw), "Score: "), 9u);
  EXPECT_EQ(count(out, "    A   B   C   D   E   F   G   H"), 30u);
  // The bare kings come first and score level.
  EXPECT_NE(out.find("H\n\nScore: "), std::string::npos);
  EXPECT_EQ(run("getboard"), "FEN: 8/3k4/8/8/8/2bbb3/8/6K1 w - - \n\n");
}

TEST_F(ConsoleWords, PieceValueOfASquare) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"piece 66", "Piece Value: 0\n\n"},  // square 2, c1: empty
      {"piece 19", "Piece Value: 325\n\n"},  // d3: knight
      {"piece 6", "Piece Value: 10000\n\n"},  // g1: king
      {"piece -58", "Piece Value: 10000\n\n"},  // -58 mod 64 = 6
      {"piece", "Piece Value: 0\n\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.first), c.second) << c.first;
}

TEST_F(ConsoleWords, HashStoreAndProbe) {
  // The probe looks up the current position's key, so it fails before anything is stored.
  EXPECT_EQ(run("hprobe"), "Hash Probe KO\n\n");
  // 300 is 256 + 44, so the age keeps 44.
  EXPECT_EQ(run("hstore 300"), "Stored with aging: 44\n\n");  // low 8 bits
  EXPECT_EQ(run("hprobe"), "Hash Probe OK\n\n");
  run("e2e4");
  EXPECT_EQ(run("hprobe"), "Hash Probe KO\n\n");  // another position
  run("undo");
  // Undo restores the key, so the entry is found again.
  EXPECT_EQ(run("hprobe"), "Hash Probe OK\n\n");
  run("clear");
  // "clear" empties the hash table.
  EXPECT_EQ(run("hprobe"), "Hash Probe KO\n\n");
  EXPECT_EQ(run("hstore"), "Stored with aging: 0\n\n");
}

TEST_F(ConsoleWords, DumpNeedsItsFolder) {
  // Without the DumpHash folder in the working directory, the dump cannot be written.
  EXPECT_EQ(run("dump"), "File non trovato\n\n");
  std::string folder = s_.proc().workDir() + "/DumpHash";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  run("hstore 3");
  // 4 MB of 16-byte entries.
  EXPECT_EQ(run("dump", 30000), "Tot: 262144\n\n");
  std::string dump = readWholeFile(folder + "/dump.csv");
  // The columns follow this header, so ";100;1;3;" reads as score 100, depth 1 and the age 3 given
  // to hstore.
  EXPECT_EQ(dump.rfind("Key;Score;Depth;Age;Best;Flags;\n", 0), 0u);
  EXPECT_NE(dump.find(";100;1;3;"), std::string::npos);  // the stored test entry
}

TEST_F(ConsoleWords, PerftCountsAndBounds) {
  // 20 and 8902 here, and 97862 for the second position, are the standard perft counts at depths 1
  // and 3.
  EXPECT_EQ(run("perft 1"), "Calculated nodes: 20\n\n");
  EXPECT_EQ(run("perft 3"), "Calculated nodes: 8902\n\n");
  EXPECT_EQ(run("perft 0"), PERFT_DEPTH_ERROR);
  EXPECT_EQ(run("perft"), PERFT_DEPTH_ERROR);
  EXPECT_EQ(run("perft 65"), PERFT_DEPTH_ERROR);
  // Unlike 65, this depth prints only an empty line, with no count.
  EXPECT_EQ(run("perft 9999"), "\n");
  run("setboard r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  EXPECT_EQ(run("perft 3"), "Calculated nodes: 97862\n\n");
}

TEST_F(ConsoleWords, GenListsTheLegalMovesLastFirst) {
  // From the start position each of the 20 legal moves is listed, then the total.
  std::string out = run("gen");
  EXPECT_EQ(count(out, "Move: "), 20u);
  EXPECT_NE(out.find("\nTotal Legal moves: 20\n"), std::string::npos) << out;
  run("setboard 4k3/8/8/8/8/8/4r3/R3K3 w Q - 0 1");
  // Only the king's three moves are legal: taking the checking rook or stepping aside, since
  // castling is out while in check. They are listed in reverse order of generation.
  EXPECT_EQ(run("gen"), "Move: e1e2\nMove: e1f1\nMove: e1d1\nTotal Legal moves: 3\n\n");
}

TEST_F(ConsoleWords, LegalPrintsFourLists) {
  // In check from the rook on e2: 15 pseudo-legal moves, 3 legal.
  run("setboard 4k3/8/8/8/8/8/4r3/R3K3 w Q - 0 1");
  std::string out = run("legal");
  // The output starts with a blank line and then the pseudo-legal list, each move followed by a
  // number.
  EXPECT_EQ(out.rfind("\nAll moves:    15\nMove: e1e2    500\nMove: a1a8    0\n", 0), 0u) << out;
  EXPECT_NE(out.find("\nLegal moves:    3\nMove: e1e2    500\nMove: e1f1    0\nMove: e1d1    0\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("\nCheck moves:    1\nMove: a1a8\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nEvasion moves:    5\nMove: e1e2\n"), std::string::npos) << out;
  // Every move is listed once in each list it belongs to: 15 + 3 + 1 + 5 = 24.
  EXPECT_EQ(count(out, "Move: "), 15u + 3u + 1u + 5u);

  // Not in check: no evasion list; checks onto guarded squares are marked.
  run("setboard 4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
  out = run("legal");
  // The evasion list appears only when the side to move is in check.
  EXPECT_EQ(out.find("Evasion"), std::string::npos) << out;
  EXPECT_NE(out.find("\nCheck moves:    5\nMove: d1d8    negSEE\nMove: d1d7    negSEE\nMove: d1h5\n"),
            std::string::npos)
      << out;
}

TEST_F(ConsoleWords, SeeTestFirstBlock) {
  std::string out = run("see");
  const std::string first =
      "\nTestCase  1                      Score:           -125\n"
      "Move:               c3d4      SEE move:              0\n"
      "Best:               c3d4      SEE best:              0\n";
  EXPECT_EQ(out.substr(0, first.size()), first);
  // The see word runs 25 test cases; only the first block is checked exactly.
  EXPECT_EQ(count(out, "TestCase "), 25u);
}

TEST_F(ConsoleWords, ScorePrintsTheTableThenTheScore) {
  std::string out = run("score");
  // The table opens with a 66-dash rule under the side-to-move heading.
  EXPECT_EQ(out.rfind("\nSide to move\n" + std::string(66, '-') + "\n", 0), 0u) << out;
  EXPECT_NE(out.find("\nOpponent\n"), std::string::npos);
  const std::string total = "| Total         |     0|     0|     0|     0|     0|     0|     0|     0|\n";
  // Both tables, side to move and opponent, total zero in every column at the start position.
  EXPECT_EQ(count(out, total), 2u);
  const std::string tail = std::string(73, '-') + "\n\nScore: 0\n\n";  // the start position is level
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

TEST_F(ConsoleWords, RedPrintsTheGeneratedTable) {
  std::string out = run("red");
  // "red" prints a C array initializer; only its first line, its end and its line count are
  // checked.
  EXPECT_EQ(out.rfind("static const int CT_LMR_R[2][64][64]={\n{\n{0,0,", 0), 0u) << out.substr(0, 100);
  EXPECT_EQ(out.substr(out.size() - 7), "},\n\n}\n\n");
  EXPECT_EQ(count(out, "\n"), 1u + 2 * 67 + 1 + 1);
}

TEST_F(ConsoleWords, BookKeepsItsPlaceInTheTable) {
  // "book" comes before "thread" and after the test words: still the book.
  std::string out = run("book");
  // The answer to "book" must not be the unknown-command message.
  EXPECT_EQ(out.find("unknown command"), std::string::npos) << out;
}

}  // namespace
