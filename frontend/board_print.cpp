#include "frontend/board_print.h"

#include <cstdio>
#include <cstring>

#include "board/position.h"

namespace {

constexpr const char* BORDER = "  +---+---+---+---+---+---+---+---+\n";

// The 650-character diagram with blanks for the pieces: two empty lines, a
// border, eight rank lines each followed by a border, then the file letters.
struct BoardTemplate {
  char text[651];
  constexpr BoardTemplate() : text() {
    int n = 0;
    auto put = [&](const char* s) {
      while (*s) text[n++] = *s++;
    };
    put("\n\n");
    put(BORDER);
    for (int rank = 8; rank >= 1; rank--) {
      text[n++] = (char)('0' + rank);
      put(" | ");
      for (int file = 1; file < 8; file++) put("  | ");
      put("  |\n");
      put(BORDER);
    }
    put("\n    A   B   C   D   E   F   G   H\n\n");
    text[n] = '\0';
  }
};

constexpr BoardTemplate boardTemplate;
static_assert(boardTemplate.text[649] == '\n' && boardTemplate.text[650] == '\0', "diagram is 650 characters");
static_assert(boardTemplate.text[42] == ' ' && boardTemplate.text[40] == '|', "a8 cell at offset 42");

}  // namespace

void printBoard(const Position* p) {
  // Work on a copy turned to White's view: the record itself is untouched.
  Position view = *p;
  if (view.side == BLACK) flipPosition(&view);
  char text[sizeof boardTemplate.text];
  memcpy(text, boardTemplate.text, sizeof text);
  for (int sq = 0; sq < 64; sq++) {
    int type = pieceTypeOn(&view, sq);
    char c = ' ';
    if (type != EMPTY) c = ((view.us >> sq) & 1) ? "PNBRQK"[(type - 1) % 6] : " pnbrqk"[type % 7];
    text[42 + 4 * (sq % 8) + 72 * (7 - sq / 8)] = c;
  }
  fputs(text, stdout);
}
