// The tuning stages and the tuner's files, run in-process in a working
// directory of their own on the game record's thread.
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cmath>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "board/fen.h"
#include "eval/evalcache.h"
#include "frontend/state.h"
#include "search/thread.h"
#include "tests/playout.h"
#include "tests/search_support.h"
#include "tests/tuner_labels.h"
#include "tests/tuner_support.h"
#include "tuner/stages.h"
#include "tuner/texel.h"
#include "tuner/tunerfiles.h"

namespace {

const std::string START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const std::string PLACEMENT = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";
const std::string NO_BLACK_KING = "rnbq1bnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1";
const std::string THREE_MEN = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";
const std::string IN_CHECK = "rnbqkbnr/ppppp1pp/8/5p1Q/4P3/8/PPPP1PPP/RNB1KBNR b KQkq - 1 2";
const std::string HANGING_QUEEN = "rnbqkbnr/pppp1ppp/4p3/3Q4/4P3/8/PPPP1PPP/RNB1KBNR b KQkq - 0 3";
// The last line carries further fields, a '%' and a CRLF line end: it is
// copied as it stands.
const std::string START_LINE = START + ";1-0;game 7 100%\r\n";

const std::string SIX_LINES = PLACEMENT + ";1-0;\n" + NO_BLACK_KING + ";1-0;\n" + THREE_MEN + ";1-0;\n" + IN_CHECK +
                              ";0-1;\n" + HANGING_QUEEN + ";1-0;\n" + START_LINE;

TEST_F(TunerStages, TexelFirstStageFiltersInOrderAndCopiesTheSelectedLine) {
  write("input.epd", SIX_LINES);
  EXPECT_EQ(run(tuneTexelFirstStage),
            "Texel Tuning First Stage completed\n"
            "Processed positions: 6\n"
            "Selected  positions: 1\n"
            "Skipped   positions: 5\n"
            "Initial Overall Error:      0.250000 (0.50%)\n\n");
  EXPECT_EQ(read("skipped.csv"), PLACEMENT + ";StartPos;\n" + NO_BLACK_KING + ";BadFEN;\n" + THREE_MEN + ";EGTB;\n" +
                                     IN_CHECK + ";inCheck;\n" + HANGING_QUEEN + ";noQuiete;\n");
  EXPECT_EQ(read("selected.csv"), START_LINE);
}

// The search-score labels: the first stage applies every filter (the bare
// placement is no FEN there), the second only the bad-FEN one and then tunes.
TEST_F(TunerStages, SearchStagesLabelWithTheDepthTwoScore) {
  write("input.epd", SIX_LINES);
  std::string out = run(tuneFirstStage);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(out, m,
                               std::regex("Tuning First Stage completed\n"
                                          "Processed positions: 6\n"
                                          "Selected  positions: 1\n"
                                          "Skipped   positions: 5\n"
                                          "Initial Overall Error:      ([0-9]+)\\.000000\n")))
      << out;
  EXPECT_EQ(read("skipped.csv"), PLACEMENT + ";BadFEN;\n" + NO_BLACK_KING + ";BadFEN;\n" + THREE_MEN + ";EGTB;\n" +
                                     IN_CHECK + ";inCheck;\n" + HANGING_QUEEN + ";noQuiete;\n");
  std::string selected = read("selected.csv");
  std::smatch label;
  ASSERT_TRUE(std::regex_match(selected, label, std::regex(START + ";(-?[0-9]+);\n"))) << selected;
  int score = std::stoi(label[1]);
  EXPECT_LT(std::abs(score), 19936);
  // The start position evaluates to 0: the error is the score's size.
  EXPECT_EQ(std::stoi(m[1]), std::abs(score));

  out = run(tuneSecondStage);
  EXPECT_NE(out.find("Tuning Second Stage completed\nProcessed positions: 6\nSelected  positions: 4\n"
                     "Skipped   positions: 2\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Best Overall Error: "), std::string::npos);
  EXPECT_EQ(read("skipped.csv"), PLACEMENT + ";BadFEN;\n" + NO_BLACK_KING + ";BadFEN;\n");
  std::vector<std::string> kept = lines(read("selected.csv"));
  ASSERT_EQ(kept.size(), 4u);
  const std::string fens[] = {THREE_MEN, IN_CHECK, HANGING_QUEEN, START};
  for (size_t i = 0; i < 4; i++)
    // FEN text holds no character that a regular expression reads specially.
    EXPECT_TRUE(std::regex_match(kept[i], std::regex(fens[i] + ";-?[0-9]+;"))) << kept[i];
  EXPECT_EQ(lines(read("tuned.csv")).size(), 42u);
}

// Every line counts in the mean of the search-score error, a refused one with
// 0; a label far from the evaluation counts in full, not wrapped in 16 bits.
TEST_F(TunerStages, SearchErrorAveragesEveryLineWithoutWrapping) {
  const std::string kqk = "4k3/8/8/8/8/8/8/3QK3 w - - 0 1";
  mainThread.currentPosition = mainThread.positionStack;
  ASSERT_EQ(setBoardFromFen(&mainThread, kqk.c_str(), nullptr), 1);
  const int ev = evaluate(&mainThread);
  ASSERT_GT(ev, 800);
  struct Case {
    std::string file;
    double error;
  };
  const Case cases[] = {
      {kqk + ";-32000;\n", ev + 32000.0},
      {kqk + ";-32000;\nx;5;\n", (ev + 32000.0) / 2},
      {kqk + ";" + std::to_string(ev) + ";\n" + START + ";\n", 0.0},  // a missing label reads as 0
      {kqk + ";" + std::to_string(ev + 65536) + ";\n", 0.0},          // the label is a 16-bit score
  };
  for (const Case& c : cases) {
    write("selected.csv", c.file);
    EXPECT_EQ(tuneErrorSearch(&mainThread), c.error) << c.file;
  }
}

// The inputs are checked before any output file is created or truncated.
TEST_F(TunerFiles, MissingInputLeavesTheOutputFilesAsTheyWere) {
  void (*stages[])(ThreadData*) = {tuneFirstStage, tuneSecondStage, tuneTexelFirstStage};
  for (auto stage : stages) {
    write("selected.csv", "keep me;1-0;\n");
    write("skipped.csv", "keep me too;BadFEN;\n");
    EXPECT_EXIT(
        {
          dup2(2, 1);
          stage(&mainThread);
        },
        testing::ExitedWithCode(1), "^File not found\n$");
    EXPECT_EQ(read("selected.csv"), "keep me;1-0;\n");
    EXPECT_EQ(read("skipped.csv"), "keep me too;BadFEN;\n");
  }
}

// A file that cannot be read or created ends the process the same way.
TEST_F(TunerFiles, UnopenableFilesEndWithFileNotFound) {
  struct Case {
    const char* name;
    const char* directory;  // a directory in the way of this file, or null
    void (*run)();
  };
  const Case cases[] = {
      {"Texel error", nullptr, [] { tuneErrorTexel(&mainThread); }},
      {"search error", nullptr, [] { tuneErrorSearch(&mainThread); }},
      {"Texel tuning", nullptr, [] { tuneTexel(&mainThread); }},
      {"third stage", nullptr, [] { tuneThirdStage(&mainThread); }},
      {"first stage output", "skipped.csv",
       [] {
         writeFile("input.epd", "x;\n");
         tuneFirstStage(&mainThread);
       }},
      {"tuned.csv", "tuned.csv", [] { writeTunedCsv(); }},
      {"params.h", "params.h", [] { writeParamsHeader(); }},
  };
  for (const Case& c : cases) {
    if (c.directory) {
      ASSERT_EQ(mkdir(c.directory, 0700), 0);
    }
    EXPECT_EXIT(
        {
          dup2(2, 1);
          c.run();
        },
        testing::ExitedWithCode(1), "File not found\n$")
        << c.name;
  }
}

// 25000 lines: the display after the 10000th and the 20000th, measured
// against 25001 expected lines (line feeds + 1). No line is selected: the
// error line shows 0.
TEST_F(TunerFiles, ProgressIsShownEveryTenThousandLines) {
  std::string input;
  for (int i = 0; i < 25000; i++) input += "x;\n";
  write("input.epd", input);
  std::string out = run(tuneTexelFirstStage);
  const std::string clear = "\033[2J\033[H";
  EXPECT_EQ(count(out, clear), 2u);
  EXPECT_NE(out.find(clear + "\r 39% [" + std::string(23, '|') + std::string(37, ' ') + "]\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find(clear + "\r 79% [" + std::string(47, '|') + std::string(13, ' ') + "]\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("Processed positions: 25000\nSelected  positions: 0\nSkipped   positions: 25000\n"
                     "Initial Overall Error:      0.000000 (0.00%)\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(count(read("skipped.csv"), "x;BadFEN;\n"), 25000u);
}

TEST_F(TunerFiles, WritersListTheTunedRecordsAndTheWholeTable) {
  for (TuneParam& p : tuneParams) p.tunedValue = p.value + 1;
  std::string out = run([](ThreadData*) { writeTunedCsv(); });
  std::vector<std::string> tuned = lines(read("tuned.csv"));
  ASSERT_EQ(tuned.size(), 42u);
  EXPECT_EQ(tuned[0], "PT_pieceValuesMg[PAWN];82;");
  EXPECT_EQ(tuned[41], "PT_PawnDoubledEg[D];21;");
  EXPECT_EQ(out.rfind("\nTuned param PT_pieceValuesMg[PAWN] value 82\n", 0), 0u) << out;
  EXPECT_EQ(count(out, "Tuned param "), 42u);

  tuneParams[0].value = -7;
  out = run([](ThreadData*) { writeParamsHeader(); });
  EXPECT_EQ(out, "params.h succefully created\n");
  std::string header = read("params.h");
  EXPECT_EQ(header.rfind("#ifndef params_h\n#define params_h\n\n#define P_Pawn           -7\n", 0), 0u);
  EXPECT_NE(header.find("\n#define PT_PstMg[KING][B1]           25\n"), std::string::npos);
  const std::string end = "\n#define PT_AttackWeight[QUEEN]           5\n\n#endif // params_h\n";
  EXPECT_EQ(header.substr(header.size() - end.size()), end);
  EXPECT_EQ(headerValues(header).size(), 750u);
  EXPECT_EQ(count(header, "#define "), 751u);
}

// Texel tuning over positions of the engine's own seeded playouts, labelled
// by material (a few iterations, until one changes the values by at most 1 in
// sum): both files are written, and the live evaluation is the evaluation of
// the values written.
TEST_F(TunerStages, TexelTuningWritesTheValuesItEvaluatesWith) {
  auto scratch = std::make_unique<ThreadData>();
  std::vector<Position> positions = randomPlayoutPositions(scratch.get(), 10, 30, 6);
  ASSERT_EQ(positions.size(), 300u);
  write("selected.csv", materialLabelledLines(positions));

  std::string out = run(tuneTexel);
  EXPECT_EQ(out.rfind("Texel Tuning started\nIteration 1\n", 0), 0u) << out.substr(0, 200);
  EXPECT_NE(out.find("Texel Tuning completed\nBest Overall Error: "), std::string::npos);
  run([](ThreadData*) { writeParamsHeader(); });

  std::map<std::string, int> tuned = tunedCsvValues(read("tuned.csv"));
  std::map<std::string, int> header = headerValues(read("params.h"));
  ASSERT_EQ(tuned.size(), 42u);
  ASSERT_EQ(header.size(), 750u);
  int changed = 0;
  for (int i = 0; i < TUNE_PARAM_COUNT; i++) {
    const TuneParam& p = tuneParams[i];
    changed += p.value != saved(i).value;
    EXPECT_EQ(header[p.name], p.value) << p.name;
    if (p.tune) {
      EXPECT_EQ(tuned[p.name], p.value) << p.name;
    }
  }
  EXPECT_GT(changed, 0);  // the tuning moved something

  // Scores of every position with the tables as they are now (the sums
  // kept in the records were built with the defaults).
  auto scores = [&] {
    std::vector<int> out;
    for (const Position& p : positions) {
      Position& r = scratch->positionStack[0];
      r = p;
      r.psqMg = computePsqMg(&r);
      r.psqEg = computePsqEg(&r);
      scratch->currentPosition = &r;
      out.push_back(evaluate(scratch.get()));
    }
    return out;
  };
  std::vector<int> live = scores();
  // The defaults, then the values of the header, applied afresh.
  for (TuneParam& p : tuneParams) p.value = header[p.name];
  applyEvalParams();
  EXPECT_EQ(scores(), live);
}

}  // namespace
