#include "tuner/stages.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/legality.h"
#include "board/movegen.h"
#include "board/position.h"
#include "eval/eval.h"
#include "eval/evalcache.h"
#include "frontend/progress.h"
#include "frontend/state.h"
#include "search/search.h"
#include "search/thread.h"
#include "tuner/optimiser.h"
#include "tuner/outputset.h"
#include "tuner/texel.h"
#include "tuner/tunerfiles.h"
#include "tuner/tunerinput.h"

namespace {

// The start position's placement alone marks a line that carries no game.
constexpr const char* START_PLACEMENT = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";
// Scores from here on are mates.
constexpr int MATE_BOUND = 19936;
// Positions the tablebases would answer.
constexpr int TABLEBASE_MEN = 6;
constexpr u64 PROGRESS_EVERY = 10000;
constexpr i16 FULL_WINDOW = 30000;

// The files of a labelling stage. Both outputs are replaced only when the
// whole input has been labelled (outputset.h): a failure at any point, or a
// full device in place of one of them, leaves both as they were.
enum StageOutput : size_t { SELECTED, SKIPPED };

struct StageFiles {
  TunerInput input;
  OutputSet outputs;
  u64 expectedLines;  // 0 when the file holds no line feed
};

// `files` are all the files the stage reads or writes, "input.epd" first.
// They are compared, and every input is checked, before any output is
// prepared: a missing input, one that is not a regular file (it could block
// or never end) or two names for one file leave everything as it was.
StageFiles openStageFiles(std::initializer_list<const char*> files) {
  refuseSameFiles(files);
  const u64 lineFeeds = countLineFeeds("input.epd");
  return StageFiles{TunerInput("input.epd"), openOutputs({"selected.csv", "skipped.csv"}),
                    lineFeeds > 0 ? lineFeeds + 1 : 0};
}

void closeStageFiles(StageFiles& s) { commitOutputs(s.outputs); }

void showProgress(u64 processed, u64 expected) {
  if (processed % PROGRESS_EVERY != 0) return;
  clearScreen();
  printProgressBar(progressFraction(processed, expected));
}

// A labelled or rejected line: field 1, ';', the label or reason, ';'.
void writeLabelled(StageFiles& files, StageOutput which, const char* field1, const char* label) {
  writeOutputText(files.outputs, which, field1);
  writeOutputText(files.outputs, which, ";");
  writeOutputText(files.outputs, which, label);
  writeOutputText(files.outputs, which, ";\n");
}

void printCounts(u64 processed, u64 skipped) {
  printf("Processed positions: %" PRIu64 "\n", processed);
  printf("Selected  positions: %" PRIu64 "\n", processed - skipped);
  printf("Skipped   positions: %" PRIu64 "\n", skipped);
}

// Sets up field 1 and applies the filters every first stage shares; the
// reason of the first that rejects it, or null with ev the evaluation.
const char* filterPosition(ThreadData* t, const char* fen, i16* ev) {
  // The FEN reader refuses positions without both kings and other
  // impossible ones, so nothing unsound ever reaches the evaluation.
  if (!fen || !setBoardFromFen(t, fen, nullptr)) return "BadFEN";
  const Position* pos = t->currentPosition;
  if (popCount(occupancy(pos)) <= TABLEBASE_MEN) return "EGTB";
  if (kingAttackers(pos)) return "inCheck";
  *ev = evaluate(t);
  i16 q = quiesce(t, 0, 0, -FULL_WINDOW, FULL_WINDOW, 0);
  if (*ev != q) return "noQuiete";
  return nullptr;
}

// The score of a depth-2 root search of t's current position. Without a
// legal move there is nothing to search: a stalemate scores 0, a checkmate
// the mate score of the side mated at the root.
i16 rootScore(ThreadData* t) {
  memset(&engineState.bestPv, 0, sizeof engineState.bestPv);
  memset(t->rootMoves, 0, sizeof t->rootMoves);
  t->rootMovesEnd = genLegalMoves(t->currentPosition, t->rootMoves);
  if (t->rootMovesEnd == t->rootMoves) return kingAttackers(t->currentPosition) ? (i16)-MATE_SCORE : 0;
  PvLine pv;
  pv.length = 0;
  return rootSearch(t, 2, -FULL_WINDOW, FULL_WINDOW, t->rootMoves, t->rootMovesEnd, 0, &pv).score;
}

// 32 bits: a label and an evaluation far apart must not wrap.
inline i64 scoreDistance(i16 ev, i16 score) { return std::abs((i32)ev - (i32)score); }

// The labelling of the search-score stages: every filter in the first stage,
// only the bad-FEN one in the second.
void labelBySearch(ThreadData* t, bool allFilters, const char* title, StageFiles& stage) {
  u64 processed = 0, skipped = 0;
  i64 errorSum = 0;
  char line[TUNER_LINE_BUFFER];
  while (readTunerLine(stage.input, line) > 0) {
    processed++;
    showProgress(processed, stage.expectedLines);
    char* save = nullptr;
    const char* fen = takeField1(line, &save);
    const char* field1 = fen ? fen : "";
    i16 ev = 0;
    const char* reason = nullptr;
    if (allFilters)
      reason = filterPosition(t, fen, &ev);
    else if (!fen || !setBoardFromFen(t, fen, nullptr))
      reason = "BadFEN";
    i16 score = 0;
    if (!reason) {
      score = rootScore(t);
      if (allFilters && std::abs((int)score) >= MATE_BOUND) reason = "Mate";
      if (!allFilters) ev = evaluate(t);
    }
    if (reason) {
      skipped++;
      writeLabelled(stage, SKIPPED, field1, reason);
      continue;
    }
    errorSum += scoreDistance(ev, score);
    char label[8];
    snprintf(label, sizeof label, "%d", (int)score);
    writeLabelled(stage, SELECTED, field1, label);
  }
  closeStageFiles(stage);
  printf("%s completed\n", title);
  printCounts(processed, skipped);
  u64 selected = processed - skipped;
  printf("Initial Overall Error:      %3.6f\n", selected ? (float)errorSum / (float)selected : 0.0f);
}

// The labels the optimising stages read must be there and must not be the
// "tuned.csv" they write at the end; that one is prepared now, so that one
// that cannot be written ends the stage before hours of tuning.
OutputSet prepareTuning() {
  refuseSameFiles({"selected.csv", "tuned.csv"});
  fclose(openTunerInput("selected.csv"));
  return openOutputs({"tuned.csv"});
}

}  // namespace

double tuneErrorSearch(ThreadData* thread) {
  applyEvalParams();
  clearHashEval(thread, engineState.hashEvalEntries);
  TunerInput in("selected.csv");
  u64 lines = 0;
  i64 sum = 0;
  char line[TUNER_LINE_BUFFER];
  while (readTunerLine(in, line) > 0) {
    lines++;
    char* save = nullptr;
    const char* fen = takeField1(line, &save);
    if (!fen || !setBoardFromFen(thread, fen, nullptr)) continue;
    const char* label = strtok_r(nullptr, ";", &save);
    // The label as a 16-bit score; a missing one reads as 0.
    i16 score = (i16)(u16)(u64)strtol(label ? label : "0", nullptr, 10);
    sum += scoreDistance(evaluate(thread), score);
  }
  return (double)sum / (double)lines;
}

void tuneFirstStage(ThreadData* thread) {
  StageFiles stage = openStageFiles({"input.epd", "selected.csv", "skipped.csv"});
  labelBySearch(thread, true, "Tuning First Stage", stage);
}

void tuneSecondStage(ThreadData* thread) {
  StageFiles stage = openStageFiles({"input.epd", "selected.csv", "skipped.csv", "tuned.csv"});
  // "tuned.csv" too is prepared before the first position is read; the
  // labels are replaced when they are complete, "tuned.csv" after the tuning.
  OutputSet tuned = openOutputs({"tuned.csv"});
  labelBySearch(thread, false, "Tuning Second Stage", stage);
  double e = tuneSteepestSearch(thread);
  printf("Best Overall Error: %3.6f\n", e);
  writeTunedCsv(tuned);
}

void tuneThirdStage(ThreadData* thread) {
  printf("Tuning Third Stage started\n");
  OutputSet tuned = prepareTuning();
  double e = tuneSteepestSearch(thread);
  printf("Tuning Third Stage completed\n");
  printf("Best Overall Error: %3.6f\n", e);
  writeTunedCsv(tuned);
}

void tuneTexelFirstStage(ThreadData* thread) {
  StageFiles stage = openStageFiles({"input.epd", "selected.csv", "skipped.csv"});
  u64 processed = 0, skipped = 0;
  double errorSum = 0.0;
  char line[TUNER_LINE_BUFFER];
  char copy[TUNER_LINE_BUFFER];
  size_t length;
  while ((length = readTunerLine(stage.input, line)) > 0) {
    processed++;
    memcpy(copy, line, length);
    showProgress(processed, stage.expectedLines);
    char* save = nullptr;
    const char* fen = takeField1(line, &save);
    const char* field1 = fen ? fen : "";
    i16 ev = 0;
    const char* reason = nullptr;
    if (fen && strcmp(fen, START_PLACEMENT) == 0)
      reason = "StartPos";
    else
      reason = filterPosition(thread, fen, &ev);
    if (!reason && std::abs((int)ev) >= MATE_BOUND) reason = "Mate";
    if (reason) {
      skipped++;
      writeLabelled(stage, SKIPPED, field1, reason);
      continue;
    }
    double R = resultFromField(strtok_r(nullptr, ";", &save));
    i16 s = thread->currentPosition->side == BLACK ? (i16)-ev : ev;
    double d = R - texelSigmoid(s, TEXEL_K);
    errorSum += d * d;
    // The piece as it was read, NUL bytes included; a piece cut from a
    // longer line, or the last line of a file without one, gets its line
    // feed, so that every selected position is one line of its own.
    writeOutput(stage.outputs, SELECTED, copy, length);
    if (copy[length - 1] != '\n') writeOutputText(stage.outputs, SELECTED, "\n");
  }
  closeStageFiles(stage);
  printf("Texel Tuning First Stage completed\n");
  printCounts(processed, skipped);
  u64 selected = processed - skipped;
  double e = selected ? errorSum / (double)selected : 0.0;
  printf("Initial Overall Error:      %3.6f (%2.2f%%)\n", e, sqrt(e));
  printf("\n");
}

void tuneTexel(ThreadData* thread) {
  printf("Texel Tuning started\n");
  OutputSet tuned = prepareTuning();
  double e = tuneSteepestTexel(thread);
  printf("Texel Tuning completed\n");
  printf("Best Overall Error: %3.6f   (%2.2f%%)\n", e, sqrt(e));
  writeTunedCsv(tuned);
}
