#include "tuner/texel.h"

#include <cmath>
#include <cstring>

#include "board/fen.h"
#include "eval/eval.h"
#include "eval/evalcache.h"
#include "frontend/state.h"
#include "search/thread.h"
#include "tuner/tunerfiles.h"
#include "tuner/tunerinput.h"

namespace {

struct TexelSum {
  double sum = 0.0;
  u64 evaluated = 0;
};

inline bool isLineEndOrBlank(char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; }

bool fieldIsWord(const char* field, size_t length, const char* word) {
  return length == strlen(word) && memcmp(field, word, length) == 0;
}

TexelSum texelSum(ThreadData* thread, double K) {
  applyEvalParams();
  // Scores cached under other parameter values must not be reused.
  clearHashEval(thread, engineState.hashEvalEntries);

  TunerInput in("selected.csv");
  TexelSum total;
  char line[TUNER_LINE_BUFFER];
  while (readTunerLine(in, line) > 0) {
    char* save = nullptr;
    const char* fen = takeField1(line, &save);
    // The FEN reader parses into a scratch record: a refused line leaves
    // the thread's position as the last accepted one.
    if (!fen || !setBoardFromFen(thread, fen, nullptr)) continue;
    double R = resultFromField(strtok_r(nullptr, ";", &save));
    i16 s = evaluate(thread);
    if (thread->currentPosition->side == BLACK) s = (i16)-s;
    double d = R - texelSigmoid(s, K);
    total.sum += d * d;
    total.evaluated++;
  }
  return total;
}

}  // namespace

double resultFromField(const char* field) {
  if (!field) return 0.0;
  size_t n = strlen(field);
  while (n > 0 && isLineEndOrBlank(field[n - 1])) n--;
  if (fieldIsWord(field, n, "1-0")) return 1.0;
  if (fieldIsWord(field, n, "1/2-1/2")) return 0.5;
  return 0.0;
}

double texelSigmoid(int whiteScore, double K) { return 1.0 / (1.0 + pow(10.0, -K * whiteScore / 400.0)); }

double tuneErrorTexelK(ThreadData* thread, double K) {
  TexelSum t = texelSum(thread, K);
  return t.evaluated ? t.sum / (double)t.evaluated : NAN;
}

double tuneErrorTexel(ThreadData* thread) { return tuneErrorTexelK(thread, TEXEL_K); }

void tuneScanTexelK(ThreadData* thread) {
  double bestE = 3.0, bestK = 0.0;
  double K = 1.64;
  for (int i = 0; i < 11; i++) {
    TexelSum t = texelSum(thread, K);
    if (!t.evaluated) {
      // Every pass reads the same file: nothing to scan.
      printf("No position to evaluate in selected.csv\n");
      return;
    }
    double e = t.sum / (double)t.evaluated;
    if (e < bestE) {
      bestE = e;
      bestK = K;
    }
    // sqrt(e) is printed as it is, before the percent sign.
    printf("with k = %f, e = %f (%2.2f%%)\n", K, e, sqrt(e));
    K += 0.001;
  }
  printf("\n");
  printf("e min %f     best k %f\n", bestE, bestK);
}
