// FEN input and output, coordinate move text.
//
// The reader parses into a scratch record and writes the thread's record only
// when the whole text is accepted. It reads the caller's text in place through
// (pointer, length) fields, so no text of any length can overrun a buffer.
#include "board/fen.h"

#include <climits>
#include <cstring>

#include "board/attacks.h"
#include "board/bitboard.h"
#include "board/legality.h"
#include "board/movegen.h"
#include "board/position.h"
#include "search/thread.h"

const char pieceLetters[] = " pnbrqk  PNBRQK";

namespace {

struct Field {
  const char* text;
  size_t length;
};

constexpr int FEN_FIELDS = 6;

inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

inline bool fieldIs(const Field& f, const char* word) {
  size_t n = strlen(word);
  return f.length == n && memcmp(f.text, word, n) == 0;
}

// Splits at runs of blanks; fields after the sixth are not looked at.
int splitFields(const char* text, Field* fields) {
  int count = 0;
  const char* s = text;
  while (count < FEN_FIELDS) {
    while (isBlank(*s)) s++;
    if (!*s) break;
    const char* start = s;
    while (*s && !isBlank(*s)) s++;
    fields[count++] = {start, (size_t)(s - start)};
  }
  return count;
}

int pieceFromLetter(char c, bool* white) {
  const char* hit = c ? strchr(pieceLetters, c) : nullptr;
  if (!hit || c == ' ') return 0;
  int index = (int)(hit - pieceLetters);
  *white = index >= 8;
  return index & 7;
}

// Field 1 into the boards of r, White's frame.
bool readPlacement(const Field& f, Position* r) {
  size_t i = 0;
  for (int rank = 7; rank >= 0; rank--) {
    if (i > f.length) return false;  // a missing rank
    size_t end = i;
    while (end < f.length && f.text[end] != '/') end++;
    int file = 0;
    while (file < 8) {
      if (i == end) return false;  // the rank ends before its eighth square
      char c = f.text[i++];
      if (c >= '1' && c <= '8') {
        file += c - '0';
        if (file > 8) return false;
        continue;
      }
      bool white = false;
      int type = pieceFromLetter(c, &white);
      if (!type) return false;
      u64 bit = squareBit(rank * 8 + file);
      if (type & 1) r->typeBit0 |= bit;
      if (type & 2) r->typeBit1 |= bit;
      if (type & 4) r->typeBit2 |= bit;
      if (white) r->us |= bit;
      file++;
    }
    i = end + 1;  // what is left of the rank is ignored
  }
  return true;
}

bool readCastling(const Field& f, u8* castle) {
  if (fieldIs(f, "-")) {
    *castle = 0;
    return true;
  }
  u8 held = 0;
  for (size_t i = 0; i < f.length; i++) {
    switch (f.text[i]) {
      case 'K': held |= 0x02; break;
      case 'Q': held |= 0x01; break;
      case 'k': held |= 0x20; break;
      case 'q': held |= 0x10; break;
      default: return false;
    }
  }
  *castle = held;
  return true;
}

// The decimal-prefix rule: optional sign, digits; no number reads as 0.
// Saturates instead of overflowing. False for a negative value.
bool readHalfMoves(const Field* f, u8* halfMoves) {
  long value = 0;
  if (f) {
    size_t i = 0;
    bool negative = false;
    if (i < f->length && (f->text[i] == '+' || f->text[i] == '-')) negative = f->text[i++] == '-';
    for (; i < f->length && f->text[i] >= '0' && f->text[i] <= '9'; i++) {
      int digit = f->text[i] - '0';
      value = value > (LONG_MAX - digit) / 10 ? LONG_MAX : value * 10 + digit;
    }
    if (negative && value > 0) return false;
  }
  *halfMoves = (u8)(value & 0xFF);
  return true;
}

bool readEnPassant(const Field& f, u32 side, u8* epFile) {
  if (fieldIs(f, "-")) {
    *epFile = 8;
    return true;
  }
  if (f.length < 2 || f.text[0] < 'a' || f.text[0] > 'h') return false;
  if (f.text[1] != (side == WHITE ? '6' : '3')) return false;
  *epFile = (u8)(f.text[0] - 'a');
  return true;
}

// Castling rights need the king and that rook on their home squares.
u8 castlingWithPieces(const Position* r, u8 castle) {
  u64 white = r->us, black = enemyPieces(r);
  u64 kings = kingsOf(r), rooks = rooksOf(r);
  if (!(white & kings & squareBit(E1))) castle &= 0xFC;
  if (!(white & rooks & squareBit(A1))) castle &= 0xFE;
  if (!(white & rooks & squareBit(H1))) castle &= 0xFD;
  if (!(black & kings & squareBit(E8))) castle &= 0xCF;
  if (!(black & rooks & squareBit(A8))) castle &= 0xEF;
  if (!(black & rooks & squareBit(H8))) castle &= 0xDF;
  return castle;
}

// An en-passant file on which make-move would corrupt the record: an own pawn
// can capture there, but no enemy pawn stands on the double-push square or
// the square passed over is occupied. Side-to-move frame.
bool enPassantDangerous(const Position* r) {
  if (r->epFile > 7) return false;
  if (!(pawnsOf(r) & r->us & epCapturers[r->epFile])) return false;
  bool victim = (pawnsOf(r) & enemyPieces(r) & squareBit(32 + r->epFile)) != 0;
  bool passedEmpty = !(occupancy(r) & squareBit(40 + r->epFile));
  return !victim || !passedEmpty;
}

// A position that no game reaches: the kings, the piece and pawn counts, pawns
// on the back ranks, or the side that has just moved left in check.
bool positionPossible(const Position* r) {
  u64 own = r->us, other = enemyPieces(r);
  u64 kings = kingsOf(r), pawns = pawnsOf(r);
  if (popCount(kings & own) != 1 || popCount(kings & other) != 1) return false;
  if (popCount(own) > 16 || popCount(other) > 16) return false;
  if (popCount(pawns & own) > 8 || popCount(pawns & other) > 8) return false;
  if (pawns & 0xFF000000000000FFULL) return false;
  Position mover = *r;
  flipPosition(&mover);
  return kingAttackers(&mover) == 0;
}

bool parseFen(const char* fen, bool checked, Position* out) {
  if (!fen) return false;
  Field fields[FEN_FIELDS];
  int count = splitFields(fen, fields);
  if (count < 2) return false;
  bool black = fieldIs(fields[1], "b");
  if (!black && !fieldIs(fields[1], "w")) return false;

  Position r{};
  if (!readPlacement(fields[0], &r)) return false;
  if (count < 3 || !readCastling(fields[2], &r.castle)) return false;
  if (!readHalfMoves(count >= 5 ? &fields[4] : nullptr, &r.halfMoves)) return false;
  r.castle = castlingWithPieces(&r, r.castle);
  r.repetition = 0;
  r.side = WHITE;
  if (black) flipPosition(&r);
  if (count < 4 || !readEnPassant(fields[3], r.side, &r.epFile)) return false;

  if (checked && !positionPossible(&r)) return false;
  if (enPassantDangerous(&r)) r.epFile = 8;

  r.move = 0;
  r.hashKey = computeHashKey(&r);
  r.hashPawnKey = computeHashPawnKey(&r);
  r.psqMg = computePsqMg(&r);
  r.psqEg = computePsqEg(&r);
  *out = r;
  return true;
}

// The slot the FEN goes into: the current one, unless it is not in the
// thread's stack (a fresh record) or so high that no search would fit above
// it; then the game record starts again at slot 0.
Position* fenSlot(ThreadData* t) {
  Position* slot = t->currentPosition;
  if (slot < t->positionStack || slot >= t->positionStack + GAME_RECORD_SLOTS) slot = t->positionStack;
  return slot;
}

Position* loadFen(ThreadData* t, const char* fen, bool checked) {
  Position r;
  if (!parseFen(fen, checked, &r)) return nullptr;
  registerPositionStack(t->positionStack);
  Position* slot = fenSlot(t);
  *slot = r;
  t->currentPosition = slot;
  return slot;
}

bool isMoveText(const char* word, size_t length) {
  if (length != 4 && length != 5) return false;
  if (length == 5 && !strchr("nbrq", word[4])) return false;
  return true;
}

// Replays the moves on t's stack, each one checked against the legal moves.
// A record reached by an irreversible move moves down to slot 0.
bool replayMoves(ThreadData* t, const char* moves) {
  const char* s = moves;
  for (;;) {
    while (isBlank(*s)) s++;
    if (!*s) return true;
    const char* word = s;
    while (*s && !isBlank(*s)) s++;
    size_t length = (size_t)(s - word);
    if (!isMoveText(word, length)) return false;
    char text[6] = {};
    memcpy(text, word, length);

    Position* current = t->currentPosition;
    if (current + 1 >= t->positionStack + GAME_RECORD_SLOTS) return false;  // no room for a search
    Move m = textToMove(current, text);
    MoveEntry legal[MAX_MOVES];
    MoveEntry* end = genLegalMoves(current, legal);
    bool found = false;
    for (MoveEntry* e = legal; e < end; e++) found |= e->move == m;
    if (!m || !found) return false;

    Position* next = makeMove(current, m);
    if (next->halfMoves == 0) {
      t->positionStack[0] = *next;
      next = t->positionStack;
    }
    t->currentPosition = next;
  }
}

}  // namespace

int setBoardFromFen(ThreadData* t, const char* fen, const char* moves) {
  Position* current = loadFen(t, fen, true);
  if (!current) return 0;
  bool movesGood = !moves || replayMoves(t, moves);
  current = t->currentPosition;
  current->hashKey = computeHashKey(current);
  current->hashPawnKey = computeHashPawnKey(current);
  current->psqMg = computePsqMg(current);
  current->psqEg = computePsqEg(current);
  return movesGood ? 1 : 0;
}

int setBoardFromFenUnchecked(ThreadData* t, const char* fen) { return loadFen(t, fen, false) ? 1 : 0; }

int getBoardFen(const Position* p, char* buf) {
  Position w = *p;
  if (w.side == BLACK) flipPosition(&w);
  char* out = buf;
  for (int rank = 7; rank >= 0; rank--) {
    int empty = 0;
    for (int file = 0; file < 8; file++) {
      int sq = rank * 8 + file;
      int type = pieceTypeOn(&w, sq);
      if (!type) {
        empty++;
        continue;
      }
      if (empty) *out++ = (char)('0' + empty);
      empty = 0;
      *out++ = pieceLetters[(w.us & squareBit(sq)) ? type + 8 : type];
    }
    if (empty) *out++ = (char)('0' + empty);
    if (rank) *out++ = '/';
  }
  *out++ = ' ';
  *out++ = p->side == BLACK ? 'b' : 'w';
  *out++ = ' ';
  if (!(w.castle & 0x33)) *out++ = '-';
  if (w.castle & 0x02) *out++ = 'K';
  if (w.castle & 0x01) *out++ = 'Q';
  if (w.castle & 0x20) *out++ = 'k';
  if (w.castle & 0x10) *out++ = 'q';
  *out++ = ' ';
  if (p->epFile < 8) {
    *out++ = (char)('a' + p->epFile);
    *out++ = p->side == BLACK ? '3' : '6';
  } else {
    *out++ = '-';
  }
  *out++ = ' ';
  *out = '\0';
  return 1;
}

Move textToMove(const Position* p, const char* text) {
  if (!text) return 0;
  // Squares first: a text shorter than four characters ends at its NUL,
  // which is out of range, so nothing after it is read.
  for (int i = 0; i < 4; i += 2) {
    if (text[i] < 'a' || text[i] > 'h') return 0;
    if (text[i + 1] < '1' || text[i + 1] > '8') return 0;
  }
  int from = (text[0] - 'a') + 8 * (text[1] - '1');
  int to = (text[2] - 'a') + 8 * (text[3] - '1');
  if (p->side == BLACK) {
    from ^= 56;
    to ^= 56;
  }
  u32 promotion = 0;
  switch (text[4]) {
    case 'n': promotion = KNIGHT; break;
    case 'b': promotion = BISHOP; break;
    case 'r': promotion = ROOK; break;
    case 'q': promotion = QUEEN; break;
    default: break;
  }
  u32 kind = (u32)pieceTypeOn(p, from);
  if (kind == PAWN && to >= A8) {
    kind = KIND_PROMOTION;
  } else if (kind == PAWN && p->epFile < 8 && to == 40 + p->epFile) {
    kind = KIND_EN_PASSANT;
  } else if (kind == KING && to == from + 2) {
    kind = KIND_CASTLE_SHORT;
  } else if (kind == KING && to == from - 2) {
    kind = KIND_CASTLE_LONG;
  }
  if (occupancy(p) & squareBit(to)) kind += KIND_CAPTURE;
  return makeMoveWord(kind, (u32)from, (u32)to, promotion);
}

void moveToText(char* buf, Move m, int mirror) {
  int from = (int)(moveFrom(m) & 63), to = (int)(moveTo(m) & 63);
  if (mirror) {
    from ^= 56;
    to ^= 56;
  }
  buf[0] = (char)('a' + (from & 7));
  buf[1] = (char)('1' + (from >> 3));
  buf[2] = (char)('a' + (to & 7));
  buf[3] = (char)('1' + (to >> 3));
  u32 promotion = movePromotion(m);
  buf[4] = promotion >= KNIGHT && promotion <= QUEEN ? "  nbrq"[promotion] : '\0';
  buf[5] = '\0';
}
