#include "tuner/stages.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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
#include "frontend/regularfile.h"
#include "frontend/state.h"
#include "search/search.h"
#include "search/thread.h"
#include "tuner/optimiser.h"
#include "tuner/texel.h"
#include "tuner/tunerfiles.h"

namespace {

// The start position's placement alone marks a line that carries no game.
constexpr const char* START_PLACEMENT = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";
// Scores from here on are mates.
constexpr int MATE_BOUND = 19936;
// Positions the tablebases would answer.
constexpr int TABLEBASE_MEN = 6;
constexpr u64 PROGRESS_EVERY = 10000;
constexpr i16 FULL_WINDOW = 30000;

// An output of a labelling stage. The destination is opened when the stage
// starts, without truncating it (and without waiting for a reader of a
// FIFO), so one that cannot be opened ends the stage with every file as it
// was. The lines go to an anonymous temporary file; only when the whole
// input has been processed are they copied into the destinations.
struct StagedOutput {
  const char* name;
  int destination;
  TunerOutput staged;
};

struct StageFiles {
  FILE* input;
  StagedOutput selected;
  StagedOutput skipped;
  u64 expectedLines;  // 0 when the file holds no line feed
};

u64 countLineFeeds(FILE* f) {
  u64 count = 0;
  char block[4096];
  size_t n;
  while ((n = fread(block, 1, sizeof block, f)) > 0)
    for (size_t i = 0; i < n; i++) count += block[i] == '\n';
  return count;
}

StagedOutput openStagedOutput(const char* name) {
  StagedOutput out;
  out.name = name;
  out.destination = open(name, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (out.destination < 0) exitFileNotFound();
  const int flags = fcntl(out.destination, F_GETFL);
  if (flags >= 0) fcntl(out.destination, F_SETFL, flags & ~O_NONBLOCK);
  FILE* staged = tmpfile();
  if (!staged) exitCannotWrite(name);
  out.staged = {staged, name};
  return out;
}

// Replaces the destination's content with the staged lines.
void commitStagedOutput(const StagedOutput& out) {
  errno = 0;
  if (fflush(out.staged.file) != 0 || ferror(out.staged.file)) exitCannotWrite(out.name);
  rewind(out.staged.file);
  if (isRegularFile(out.destination) && ftruncate(out.destination, 0) != 0) exitCannotWrite(out.name);
  char block[1 << 16];
  size_t n;
  while ((n = fread(block, 1, sizeof block, out.staged.file)) > 0)
    for (size_t done = 0; done < n;) {
      errno = 0;
      ssize_t w = write(out.destination, block + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) exitCannotWrite(out.name);
      done += (size_t)w;
    }
  if (ferror(out.staged.file)) exitCannotWrite(out.name);
  fclose(out.staged.file);
  errno = 0;
  if (close(out.destination) != 0) exitCannotWrite(out.name);
}

// Every input is checked before any output is opened: a missing one, one
// that is not a regular file (it could block or never end) or one that is
// the same file as an output (it would be emptied before it is read) leaves
// an existing "selected.csv" and "skipped.csv" as they were.
StageFiles openStageFiles(std::initializer_list<const char*> outputs) {
  StageFiles s;
  s.input = openTunerInput("input.epd", outputs);
  FILE* counter = openTunerInput("input.epd", outputs);
  u64 lineFeeds = countLineFeeds(counter);
  fclose(counter);
  s.expectedLines = lineFeeds > 0 ? lineFeeds + 1 : 0;
  s.selected = openStagedOutput("selected.csv");
  s.skipped = openStagedOutput("skipped.csv");
  return s;
}

// Copies the staged lines into their destinations: first the ones that are
// not regular files, which hold nothing to lose (a device such as /dev/full
// fails here), then the regular files, so that a write failure of a device
// leaves every existing file as it was.
void closeStageFiles(const StageFiles& s) {
  fclose(s.input);
  const StagedOutput* outputs[] = {&s.selected, &s.skipped};
  for (bool regular : {false, true})
    for (const StagedOutput* out : outputs)
      if (isRegularFile(out->destination) == regular) commitStagedOutput(*out);
}

void showProgress(u64 processed, u64 expected) {
  if (processed % PROGRESS_EVERY != 0) return;
  clearScreen();
  printProgressBar(progressFraction(processed, expected));
}

// A labelled or rejected line: field 1, ';', the label or reason, ';'.
void writeLabelled(const StagedOutput& out, const char* field1, const char* label) {
  writeText(out.staged, field1);
  writeText(out.staged, ";");
  writeText(out.staged, label);
  writeText(out.staged, ";\n");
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
void labelBySearch(ThreadData* t, bool allFilters, const char* title, std::initializer_list<const char*> outputs) {
  StageFiles files = openStageFiles(outputs);
  u64 processed = 0, skipped = 0;
  i64 errorSum = 0;
  char line[TUNER_LINE_BUFFER];
  while (fgets(line, sizeof line, files.input)) {
    processed++;
    showProgress(processed, files.expectedLines);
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
      writeLabelled(files.skipped, field1, reason);
      continue;
    }
    errorSum += scoreDistance(ev, score);
    char label[8];
    snprintf(label, sizeof label, "%d", (int)score);
    writeLabelled(files.selected, field1, label);
  }
  closeStageFiles(files);
  printf("%s completed\n", title);
  printCounts(processed, skipped);
  u64 selected = processed - skipped;
  printf("Initial Overall Error:      %3.6f\n", selected ? (float)errorSum / (float)selected : 0.0f);
}

// The labels the optimising stages read must not be the "tuned.csv" they
// write at the end.
void checkTuningInput() { fclose(openTunerInput("selected.csv", {"tuned.csv"})); }

}  // namespace

double tuneErrorSearch(ThreadData* thread) {
  applyEvalParams();
  clearHashEval(thread, engineState.hashEvalEntries);
  FILE* f = openTunerInput("selected.csv");
  u64 lines = 0;
  i64 sum = 0;
  char line[TUNER_LINE_BUFFER];
  while (fgets(line, sizeof line, f)) {
    lines++;
    char* save = nullptr;
    const char* fen = takeField1(line, &save);
    if (!fen || !setBoardFromFen(thread, fen, nullptr)) continue;
    const char* label = strtok_r(nullptr, ";", &save);
    // The label as a 16-bit score; a missing one reads as 0.
    i16 score = (i16)(u16)(u64)strtol(label ? label : "0", nullptr, 10);
    sum += scoreDistance(evaluate(thread), score);
  }
  fclose(f);
  return (double)sum / (double)lines;
}

void tuneFirstStage(ThreadData* thread) {
  labelBySearch(thread, true, "Tuning First Stage", {"selected.csv", "skipped.csv"});
}

void tuneSecondStage(ThreadData* thread) {
  labelBySearch(thread, false, "Tuning Second Stage", {"selected.csv", "skipped.csv", "tuned.csv"});
  double e = tuneSteepestSearch(thread);
  printf("Best Overall Error: %3.6f\n", e);
  writeTunedCsv();
}

void tuneThirdStage(ThreadData* thread) {
  printf("Tuning Third Stage started\n");
  checkTuningInput();
  double e = tuneSteepestSearch(thread);
  printf("Tuning Third Stage completed\n");
  printf("Best Overall Error: %3.6f\n", e);
  writeTunedCsv();
}

void tuneTexelFirstStage(ThreadData* thread) {
  StageFiles files = openStageFiles({"selected.csv", "skipped.csv"});
  u64 processed = 0, skipped = 0;
  double errorSum = 0.0;
  char line[TUNER_LINE_BUFFER];
  char copy[TUNER_LINE_BUFFER];
  while (fgets(line, sizeof line, files.input)) {
    processed++;
    memcpy(copy, line, strlen(line) + 1);
    showProgress(processed, files.expectedLines);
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
      writeLabelled(files.skipped, field1, reason);
      continue;
    }
    double R = resultFromField(strtok_r(nullptr, ";", &save));
    i16 s = thread->currentPosition->side == BLACK ? (i16)-ev : ev;
    double d = R - texelSigmoid(s, TEXEL_K);
    errorSum += d * d;
    writeText(files.selected.staged, copy);
  }
  closeStageFiles(files);
  printf("Texel Tuning First Stage completed\n");
  printCounts(processed, skipped);
  u64 selected = processed - skipped;
  double e = selected ? errorSum / (double)selected : 0.0;
  printf("Initial Overall Error:      %3.6f (%2.2f%%)\n", e, sqrt(e));
  printf("\n");
}

void tuneTexel(ThreadData* thread) {
  printf("Texel Tuning started\n");
  checkTuningInput();
  double e = tuneSteepestTexel(thread);
  printf("Texel Tuning completed\n");
  printf("Best Overall Error: %3.6f   (%2.2f%%)\n", e, sqrt(e));
  writeTunedCsv();
}
