/*
 * Holds the console's fixed test positions, keyed by exact command words. cmdTestPosition finds
 * the word in TEST_POSITIONS and loads its FEN into mainThread without validation. It then does
 * what the row's Then asks: nothing, print pinned pieces, print static and quiescence scores, or
 * score four more positions. cmdIsDraw builds endings from third-rank strings and prints each
 * board with its evaluation. cmdPiece prints a piece value from a fixed position.
 */
#include "frontend/testpositions.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "board/fen.h"
#include "board/legality.h"
#include "board/position.h"
#include "eval/eval.h"
#include "frontend/board_print.h"
#include "frontend/textscan.h"
#include "search/search.h"
#include "search/thread.h"

namespace {

// What cmdTestPosition does after the load.
enum class Then { NOTHING, PINS, QUIESCE, SIM };

struct TestPosition {
  const char* word;
  const char* fen;  // null for "sim", which loads four
  Then then;
};

// Trailing blanks and missing clock fields are as the positions were saved.
constexpr TestPosition TEST_POSITIONS[] = {
    {"n1", "3rk2r/ppp2ppp/8/3Pp3/8/8/PPP2PPP/R3K2R w KQk d6 12 1", Then::NOTHING},
    {"p", "8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - -", Then::NOTHING},
    {"chain", "5rk1/ppb2qpp/2p2n2/3p4/3Pp3/4PpP1/PPQN1P1P/2R3KB w - - 1 1 ", Then::NOTHING},
    {"bug", "6k1/7p/3p3b/2pN4/4p3/8/1Pn2PPP/4K2R w K - 0 24", Then::NOTHING},
    {"killer", "r3qrk1/pp2ppbp/6p1/1Np5/P7/2PP3P/1P2QPP1/R2R2K1 w - - 0 1", Then::NOTHING},
    {"good", "r1bqkb1r/ppp2ppp/2n1pn2/8/2pP4/3BPN2/PP3PPP/RNBQK2R w KQkq - 0 6", Then::NOTHING},
    {"test", "r3k2r/p1p3pp/2pq1p2/4pb2/1bQ2n2/2N2N1P/PPPP1PP1/R1B1K1R1 w Qkq - 8 12", Then::NOTHING},
    {"pin", "6k1/6r1/1b6/8/8/8/5NB1/6K1 w - - 2 1", Then::PINS},
    {"eva", "rnbqkbnr/ppp1ppp1/8/3p3p/Q1P4P/8/PP1PPPP1/RNB1KBNR b KQkq -", Then::NOTHING},
    {"m1", "5k2/8/6r1/5K2/8/8/7p/8 b - - 3 75", Then::NOTHING},
    {"m5", "8/RP6/2k5/8/8/6P1/7P/7K w - - 1 62", Then::NOTHING},
    {"m8", "8/7K/8/8/8/8/R7/7k w - - 0 1", Then::NOTHING},
    {"t", "r1bqkb1r/pp2pppp/3p1n2/6B1/3nP3/2N5/PPP2PPP/R2QKB1R b KQkq - 0 7", Then::NOTHING},
    {"o", "6k1/R5p1/4prp1/3pQ3/3N4/3b1P2/5P1P/2r3K1 w - - 3 26 ", Then::NOTHING},
    {"c", "r5k1/1pp2rbp/3p2p1/3Pp3/2P1P1q1/1NN2pBb/P6P/R2QR1K1 w - - 2 23 ", Then::NOTHING},
    {"d", "r7/pp1r1P2/3p2kn/1P2p2p/2P2p1B/8/P5P1/1R1R2K1 w - - 1 33", Then::NOTHING},
    {"quiesce", "r1bqkbnr/pp1n1p2/2p1p2p/3p2p1/3P3B/2N2NP1/PPP1PP1P/R2QKB1R w KQkq - 0 1", Then::QUIESCE},
    {"sim", nullptr, Then::SIM},
    {"pe", "3k4/2pr4/1p4p1/p4p2/P4PP1/1PP1K3/8/3R4 w - - 0 1", Then::NOTHING},
    {"pawn", "8/P4k1p/8/3p4/1P1p1p2/1P3P2/6P1/6K1 w - - 1 1 ", Then::NOTHING},
    {"ks1", "rr2nnk1/1qb2ppp/8/5N2/5N2/1PQ5/PB4RP/6RK w - - 0 1", Then::NOTHING},
    {"ks2", "rr2nnk1/1qb2ppp/8/5N2/5N2/1PB5/PQ4RP/6RK w - - 0 1", Then::NOTHING},
    {"ks3", "rr3nk1/1qb2ppp/5n2/5N2/5N2/1PB5/PQ4RP/6RK w - - 0 1", Then::NOTHING},
    {"ks4", "rr2nnk1/pqb2pp1/1pb5/5NP1/2P2N2/1PQ5/PBB4R/1K5R w - - 0 1", Then::NOTHING},
    {"safe", "6k1/2ppp3/pp3p2/7p/8/2PP4/P6P/7K w - - 0 1", Then::NOTHING},
    {"stop", "8/2k5/1pP5/p2K4/8/6P1/8/8 w - - 7 1", Then::NOTHING},
    {"back", "2r5/3k4/8/8/1p6/8/2P4R/5K2 w - - 7 1", Then::NOTHING},
    {"e", "r1b2rk1/2q1bppp/pp2p3/2npP3/1n3P1P/2NBBN2/PPPQ2P1/1K1R3R w - - 0 14", Then::NOTHING},
    {"mob", "6kn/6pb/7p/8/2N5/8/3B2PP/6K1 w - - 0 1 ", Then::NOTHING},
    {"fianc", "6k1/pbp2npp/1p3p2/8/8/1P4P1/PBP2P1P/6K1 w - - 0 1", Then::NOTHING},
    {"shelter", "6k1/5pp1/5P2/2p3PP/1p6/P7/P1P5/1K6 w - - 0 24", Then::NOTHING},
    {"perpetual", "qn6/qn6/pp6/6k1/4R3/8/4R3/K7 w - - 0 1", Then::NOTHING},
};

// The sim word loads and scores these one by one; afterwards the last one stays on the board.
constexpr const char* SIM_POSITIONS[] = {
    "r3rk2/ppp1q1pp/2n5/5bN1/2B1pP2/Q7/PPP4P/1KR3R1 w - - 1 0",
    "2kr3r/pp1q1ppp/5n2/1Nb5/2Pp1B2/7Q/P4PPP/1R3RK1 w - - 1 0",
    "1r3rk1/p4ppp/7q/2pP1b2/1nB5/5N2/PP1Q1PPP/2KR3R b - - 1 0",
    "1kr3r1/ppp4p/q7/2b1Pp2/5Bn1/2N5/PPP1Q1PP/R3RK2 b - - 1 0",
};

// The third rank of the isDraw endings, beside Kd7 and Kg1.
constexpr const char* DRAWN_THIRD_RANKS[] = {"8",     "4B3",   "4N3",   "4b3",   "4n3",   "3NN3",  "3nn3",
                                             "3Bb3",  "3Bn3",  "3Nb3",  "3Nn3",  "2BBb3", "2Bbb3", "2BNb3",
                                             "2BNn3", "2NNb3", "2NNn3", "2Bbn3", "2Nbn3", "2Bnn3", "2Nnn3"};
// Printed under "NOT DRAW!"; like the drawn list, each is only printed with its score, never
// checked against it.
constexpr const char* NOT_DRAWN_THIRD_RANKS[] = {"2P5",   "2BB4",  "2bb4",  "2BN4", "2NNN3",
                                                 "2nnn3", "2BBB3", "2BBn3", "2bbb3"};

// The engine's own positions are loaded as they are, without the checks a
// typed FEN gets.
void load(const char* fen) { setBoardFromFenUnchecked(&mainThread, fen); }

// Linear search for an exact, case-sensitive match; the first row with the word wins, and an
// unknown word gives null.
const TestPosition* findTestPosition(const char* line) {
  for (const TestPosition& t : TEST_POSITIONS)
    if (strcmp(line, t.word) == 0) return &t;
  return nullptr;
}

// Example: "3NN3" builds "8/3k4/8/8/8/3NN3/8/6K1 w - - 0 1", whose board and evaluate score are
// then printed.
void printDrawTest(const char* thirdRank) {
  std::string fen = std::string("8/3k4/8/8/8/") + thirdRank + "/8/6K1 w - - 0 1";
  load(fen.c_str());
  printBoard(mainThread.currentPosition);
  printf("Score: %i\n", evaluate(&mainThread));
}

}  // namespace

bool isTestPositionWord(const char* line) { return findTestPosition(line) != nullptr; }

void cmdTestPosition(const char* line) {
  const TestPosition* t = findTestPosition(line);
  // An unknown word leaves the board as it was.
  if (!t) return;
  // Only sim has no FEN; it loads its own positions below.
  if (t->fen) load(t->fen);
  switch (t->then) {
    case Then::NOTHING:
      break;
    case Then::PINS: {
      u64 pins = pinnedPieces(&mainThread);
      // Nothing is printed when the bitboard is 0, so a position without pins shows no line.
      if (pins) printf("Pins: %" PRIu64 "\n", pins);
      break;
    }
    case Then::QUIESCE:
      printf("Score:      %i\n", evaluate(&mainThread));
      printf("Quiesce:    %i\n", quiesce(&mainThread, 0, 1, -30000, 30000, 0));
      break;
    case Then::SIM:
      // Four is the length of SIM_POSITIONS.
      for (int i = 0; i < 4; i++) {
        load(SIM_POSITIONS[i]);
        printf("Pos %i Score: %i\n", i + 1, evaluate(&mainThread));
      }
      break;
  }
}

// The argument is ignored; all 30 endings are built, printed and scored in list order.
void cmdIsDraw(const char*) {
  printf("DRAW!\n");
  for (const char* rank : DRAWN_THIRD_RANKS) printDrawTest(rank);
  printf("NOT DRAW!\n");
  for (const char* rank : NOT_DRAWN_THIRD_RANKS) printDrawTest(rank);
}

void cmdPiece(const char* line) {
  // The number starts after the five letters of "piece"; base 0 lets "piece 0x1f" mean 31 and
  // "piece 010" mean 8.
  i32 n = scanNumber(line + 5, 0);
  // The fixed position is reloaded on each call.
  load("6k1/8/8/2q1n3/1b3r2/3N4/8/6K1 w - - 0 1 ");
  // n & 63 is n mod 64 for negative numbers too.
  int type = pieceTypeOn(mainThread.currentPosition, n & 63);
  // For n = 70 the square is 70 & 63 = 6, and the type found there decides the printed value.
  printf("Piece Value: %i\n", pieceValue(type));
}
