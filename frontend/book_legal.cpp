// Turning a book move text into a legal move of the position.
#include <cstring>

#include "board/fen.h"
#include "board/movegen.h"
#include "frontend/book.h"

namespace {

// Castling as the book stores it (king onto its rook) and as it is played.
constexpr const char* CASTLING[4][2] = {{"e1h1", "e1g1"}, {"e1a1", "e1c1"}, {"e8h8", "e8g8"}, {"e8a8", "e8c8"}};

bool isMoveText(const char* text) {
  for (int i = 0; i < 4; i += 2) {
    if (text[i] < 'a' || text[i] > 'h') return false;
    if (text[i + 1] < '1' || text[i + 1] > '8') return false;
  }
  return text[4] == '\0' || (std::strchr("nbrq", text[4]) && text[5] == '\0');
}

Move findLegal(const Position* p, const char* text) {
  MoveEntry list[MAX_MOVES];
  const MoveEntry* end = genLegalMoves(p, list);
  for (const MoveEntry* m = list; m != end; ++m) {
    char buf[6];
    moveToText(buf, m->move, p->side);
    if (std::strcmp(buf, text) == 0) return m->move;
  }
  return 0;
}

}  // namespace

Move bookMoveToLegalMove(const Position* p, const char* text) {
  if (!text || std::strlen(text) > 5 || !isMoveText(text)) return 0;
  const char* rewritten = text;
  const char* stored = text;
  for (const auto& c : CASTLING) {
    if (std::strcmp(text, c[0]) == 0) rewritten = c[1];
    if (std::strcmp(text, c[1]) == 0) stored = c[0];
  }
  if (Move m = findLegal(p, rewritten)) return m;
  return rewritten == stored ? 0 : findLegal(p, stored);
}
