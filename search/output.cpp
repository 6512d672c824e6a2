/*
 * Formats every message into one string and then writes it whole under a single mutex with a
 * flush, so lines from several threads do not interleave. printInfo writes a search line in UCI
 * form, or in the other protocol's form with a mate notice; printBestMove ends a search; printPv
 * writes a bare line. The counters are global: resetStats zeroes them all, and printStats prints
 * each one with its share of a base count.
 */
#include "search/output.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "board/fen.h"
#include "frontend/state.h"
#include "search/timecontrol.h"

u64 failHighs, firstFailHighs, failHighsQ, firstFailHighsQ;
u64 hashProbes, hashHits, hashScoreCuts, hashQProbes, hashQHits, hashQScoreCuts;
u64 hashEProbes, hashEHits, hashPProbes, hashPHits;

namespace {

std::mutex outputLock;

// A score this far from 0 is printed as a mate.
constexpr int MATE_PRINT_LIMIT = 19000;

// Appends printf-style text of any length.
void vappendf(std::string& s, const char* fmt, va_list ap) {
  char buf[512];
  va_list again;
  va_copy(again, ap);
  // The first try uses a 512-byte buffer. A longer text makes vsnprintf report its full length,
  // and the text is then formatted again from the copy of ap into a buffer of that size, because
  // the first call has used up ap. A negative return appends nothing.
  int n = vsnprintf(buf, sizeof buf, fmt, ap);
  if (n >= 0 && (size_t)n < sizeof buf) {
    s.append(buf, n);
  } else if (n >= 0) {
    std::string big(n + 1, '\0');
    vsnprintf(big.data(), big.size(), fmt, again);
    s.append(big.data(), n);
  }
  va_end(again);
}

void appendf(std::string& s, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& s, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vappendf(s, fmt, ap);
  va_end(ap);
}

void writeWhole(const std::string& s) {
  std::lock_guard<std::mutex> lock(outputLock);
  fwrite(s.data(), 1, s.size(), stdout);
  fflush(stdout);
}

void appendPv(std::string& s, const ThreadData* t, const PvLine* line) {
  u32 side = t->currentPosition->side;
  // The side flips with each printed move, starting from the current position's side. A zero move
  // is skipped without a flip, and at most MAX_PLY moves are read.
  for (int i = 0; i < line->length && i < MAX_PLY; i++) {
    const Move m = line->moves[i];
    if (!m) continue;
    char text[8];
    moveToText(text, m, (int)side);
    s += text;
    s += ' ';
    side ^= 1;
  }
  s += '\n';
}

}  // namespace

void printLocked(const char* fmt, ...) {
  std::string s;
  va_list ap;
  va_start(ap, fmt);
  vappendf(s, fmt, ap);
  va_end(ap);
  writeWhole(s);
}

void printPv(ThreadData* t, const PvLine* line) {
  std::string s;
  appendPv(s, t, line);
  writeWhole(s);
}

void printInfo(ThreadData* t, MoveEntry result, const PvLine* line) {
  const int score = result.score;
  const i32 elapsed = elapsedMs(timeControl.startMs, getTimeMs());
  std::string s;
  if (engineState.protocolMode == PROTOCOL_UCI) {
    if (score >= MATE_PRINT_LIMIT || score <= -MATE_PRINT_LIMIT) {
      // Mate distance in moves: 19995 gives (20001 - 19995) / 2 = 3, and -19996 gives (-20000 +
      // 19996) / 2 = -2.
      const int mate = score >= MATE_PRINT_LIMIT ? (20001 - score) / 2 : (-20000 - score) / 2;
      appendf(s, "info depth %2d score mate %2d nodes %10" PRIu64 " tbhits %" PRIu64 " time %6d pv ", t->rootDepth,
              mate, totalNodes, totalTbHits, elapsed);
    } else {
      const double ms = (double)elapsed;
      // Below 500 ms, nps is printed as 0.
      const double nps = ms < 500.0 ? 0.0 : (double)totalNodes / ms * 1000.0;
      appendf(s, "info depth %2d seldepth %2d score cp %6d nodes %10" PRIu64 " time %.0f nps %.0f tbhits %" PRIu64 " pv ",
              t->rootDepth, engineState.winnerSelDepth, score, totalNodes, ms, nps, totalTbHits);
    }
    appendPv(s, t, line);
    writeWhole(s);
    return;
  }
  if (engineState.postThinking) {
    // This line holds depth, score, time in centiseconds, nodes and the PV. The mate notice below
    // is added even when thinking output is off, e.g. -19996 prints Mated to 2.
    appendf(s, "%2d %6d %6d %10" PRIu64 " ", t->rootDepth, score, elapsed / 10, totalNodes);
    appendPv(s, t, line);
  }
  if (score >= MATE_PRINT_LIMIT) appendf(s, "Mate in% d \n", (20001 - score) / 2);
  else if (score <= -MATE_PRINT_LIMIT) appendf(s, "Mated to% d \n", (score + 20000) / 2);
  writeWhole(s);
}

void printBestMove(MoveEntry result, Move ponderMove) {
  const Position* pos = mainThread.currentPosition;
  const int sideToMove = (int)pos->side;
  // Without a move the text stays 0000. The best move is rendered for the side opposite the main
  // thread's current side, and the ponder move for that side.
  char moveText[8] = "0000";
  char ponderText[8] = "";
  const bool hasPonder = result.move && ponderMove;
  if (result.move) moveToText(moveText, result.move, sideToMove ^ 1);
  if (hasPonder) moveToText(ponderText, ponderMove, sideToMove);

  std::string s;
  if (engineState.protocolMode == PROTOCOL_UCI) {
    if (engineState.ponderAllowed.load(std::memory_order_relaxed) && hasPonder)
      appendf(s, "bestmove %s ponder %s\n", moveText, ponderText);
    else
      appendf(s, "bestmove %s\n", moveText);
  } else {
    // Nodes divided by whole milliseconds give thousands per second: 5,000,000 nodes in 2000 ms
    // print 2500.
    const double knps = lastThinkMs > 0 ? (double)(totalNodes / (u64)lastThinkMs) : 0.0;
    if (hasPonder)
      appendf(s, "Bestmove: %s   Score: %d   Pondermove: %s   Knps: %.0f tbhits: %" PRIu64 "\n", moveText,
              result.score, ponderText, knps, totalTbHits);
    else
      appendf(s, "Bestmove: %s   Score: %d    Knps: %.0f tbhits: %" PRIu64 "\n", moveText, result.score, knps,
              totalTbHits);
  }
  writeWhole(s);
}

void resetStats() {
  failHighs = firstFailHighs = failHighsQ = firstFailHighsQ = 0;
  hashProbes = hashHits = hashScoreCuts = hashQProbes = hashQHits = hashQScoreCuts = 0;
  hashEProbes = hashEHits = hashPProbes = hashPHits = 0;
}

void printStats() {
  // A zero base makes the float division give inf or nan, which is printed in place of a
  // percentage.
  auto pct = [](u64 n, u64 base) { return (double)(100.0f * (float)n / (float)base); };
  std::string s;
  appendf(s, "\nSTATS_ON\n");
  appendf(s, "failHighs:          %10" PRIu64 "\n", failHighs);
  appendf(s, "firstFailHighs:     %10" PRIu64 "   %3.2f%%\n\n", firstFailHighs, pct(firstFailHighs, failHighs));
  appendf(s, "failHighsQ:         %10" PRIu64 "\n", failHighsQ);
  appendf(s, "firstFailHighsQ:    %10" PRIu64 "   %3.2f%%\n\n", firstFailHighsQ, pct(firstFailHighsQ, failHighsQ));
  appendf(s, "hashProbes:         %10" PRIu64 "\n", hashProbes);
  appendf(s, "hashHits:           %10" PRIu64 "   %3.2f%%\n", hashHits, pct(hashHits, hashProbes));
  appendf(s, "hashScoreCuts:      %10" PRIu64 "   %3.2f%%\n\n", hashScoreCuts, pct(hashScoreCuts, hashProbes));
  appendf(s, "hashQProbes:        %10" PRIu64 "\n", hashQProbes);
  appendf(s, "hashQHits:          %10" PRIu64 "   %3.2f%%\n", hashQHits, pct(hashQHits, hashQProbes));
  appendf(s, "hashQScoreCuts:     %10" PRIu64 "   %3.2f%%\n\n", hashQScoreCuts, pct(hashQScoreCuts, hashQProbes));
  appendf(s, "hashEProbes:        %10" PRIu64 "\n", hashEProbes);
  appendf(s, "hashEHits:          %10" PRIu64 "   %3.2f%%\n\n", hashEHits, pct(hashEHits, hashEProbes));
  appendf(s, "hashPProbes:        %10" PRIu64 "\n", hashPProbes);
  appendf(s, "hashPHits:          %10" PRIu64 "   %3.2f%%\n", hashPHits, pct(hashPHits, hashPProbes));
  writeWhole(s);
}
