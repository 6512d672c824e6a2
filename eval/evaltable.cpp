/*
 * Prints the console's evaluation breakdown as two text tables, one for evalTermRecord[0] and one
 * for evalTermRecord[1]. Each row of ROWS gives a label and, for each of the seven piece columns,
 * either an index into one side's term array or DOT. printSideTable walks the rows, prints each
 * cell, sums every column, and ends with a total row that adds one more cell holding the sum of
 * all columns. The largest index used is 44, below EVAL_TERM_COUNT.
 */
#include "eval/evaltable.h"

#include <cstdio>
#include <string>

// Has static storage, so every term starts at zero.
i16 evalTermRecord[2][EVAL_TERM_COUNT];

namespace {

constexpr int COLUMNS = 7;  // pawn, knight, bishop, rook, queen, king, others
// A DOT cell prints "." and adds nothing to its column's total.
constexpr int DOT = -1;     // a cell that holds no term

struct TermRow {
  const char* label;
  int term[COLUMNS];  // index into the side's terms, or DOT
  // When set, the sign of the term is flipped both in the printed cell and in the column total.
  bool negated;
};

// Term indices run through the numeric cells row by row.
constexpr TermRow ROWS[] = {
    {"Material", {0, 1, 2, 3, 4, DOT, DOT}, false},
    {"PST", {5, 6, 7, 8, 9, 10, DOT}, false},
    {"Mobility", {DOT, 11, 12, 13, 14, DOT, DOT}, false},
    {"Passed", {15, DOT, DOT, DOT, DOT, DOT, DOT}, false},
    {"Isolated", {16, DOT, DOT, DOT, DOT, DOT, DOT}, false},
    {"Doubled", {17, DOT, DOT, DOT, DOT, DOT, DOT}, false},
    {"Backward", {18, DOT, DOT, DOT, DOT, DOT, DOT}, false},
    {"Dispersion", {19, DOT, DOT, DOT, DOT, DOT, DOT}, false},
    {"Distortion", {20, DOT, DOT, DOT, DOT, DOT, DOT}, false},
    {"Chain", {21, DOT, DOT, DOT, DOT, DOT, DOT}, true},
    {"Candidate", {22, DOT, DOT, DOT, DOT, DOT, DOT}, true},
    {"pawnEnding", {23, DOT, DOT, DOT, DOT, DOT, DOT}, false},
    {"kingSupport", {24, DOT, DOT, DOT, DOT, DOT, DOT}, false},
    {"EnemyKingTrop", {25, DOT, DOT, DOT, DOT, DOT, DOT}, false},
    {"Trapped", {DOT, 26, 27, 28, DOT, DOT, DOT}, false},
    {"Adjustment", {DOT, 29, DOT, 30, DOT, DOT, DOT}, false},
    {"Outpost", {DOT, 31, 32, 33, DOT, DOT, DOT}, false},
    {"openDiags", {DOT, DOT, 34, DOT, DOT, DOT, DOT}, false},
    {"colorWeakness", {DOT, DOT, 35, DOT, DOT, DOT, DOT}, false},
    {"bishopPair", {DOT, DOT, 36, DOT, DOT, DOT, DOT}, false},
    {"openFile", {DOT, DOT, DOT, 37, DOT, DOT, DOT}, false},
    {"semiopenFile", {DOT, DOT, DOT, 38, DOT, DOT, DOT}, false},
    {"7th rank", {DOT, DOT, DOT, 39, DOT, DOT, DOT}, false},
    {"Tarrash Rule", {DOT, DOT, DOT, 40, DOT, DOT, DOT}, false},
    {"KingShield", {41, DOT, DOT, DOT, DOT, DOT, DOT}, false},
    {"King Safety", {DOT, DOT, DOT, DOT, DOT, 42, DOT}, false},
    {"Side To Move", {DOT, DOT, DOT, DOT, DOT, DOT, 43}, false},
    {"Pinned", {DOT, DOT, DOT, DOT, DOT, DOT, 44}, false},
};

void printSideTable(const char* title, const i16* terms) {
  // Widths follow the row format: "| Piece         |" is 17 characters plus 7 cells of "%6s|" at 7
  // each, giving 66; the total row adds one more cell, giving 73.
  const std::string narrow(66, '-'), wide(73, '-');
  printf("%s\n", title);
  printf("%s\n", narrow.c_str());
  printf("| Piece         |%6s|%6s|%6s|%6s|%6s|%6s|%6s|\n", "Pawn", "Knight", "Bishop", "Rook", "Queen", "King",
         "Others");
  printf("%s\n", narrow.c_str());
  int totals[COLUMNS] = {};
  for (const TermRow& row : ROWS) {
    printf("| %-14s|", row.label);
    for (int c = 0; c < COLUMNS; c++) {
      if (row.term[c] == DOT) {
        printf("%6s|", ".");
        continue;
      }
      // The i16 term is promoted to int before negation, so -(-32768) prints as 32768 rather than
      // wrapping.
      int value = row.negated ? -terms[row.term[c]] : terms[row.term[c]];
      totals[c] += value;
      printf("%6i|", value);
    }
    printf("\n");
  }
  printf("%s\n", wide.c_str());
  // The grand sum is printed in an eighth cell that the header row does not have.
  int sum = 0;
  printf("| Total         |");
  for (int c = 0; c < COLUMNS; c++) {
    printf("%6i|", totals[c]);
    sum += totals[c];
  }
  printf("%6i|\n", sum);
  printf("%s\n", wide.c_str());
}

}  // namespace

void printEvalTable() {
  printSideTable("\nSide to move", evalTermRecord[0]);
  printSideTable("\nOpponent", evalTermRecord[1]);
  printf("\n");
}
