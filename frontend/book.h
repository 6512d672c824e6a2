// PolyGlot opening book.
#pragma once

#include <cstdio>

#include "board/types.h"

struct BookEntry {
  u64 key;
  u16 move;
  u16 weight;
  u32 learn;
};

constexpr int BOOK_ENTRY_BYTES = 16;
constexpr int BOOK_MAX_CANDIDATES = 100;

// Indices into bookRandomKeys.
constexpr int BOOK_KEY_COUNT = 781;
constexpr int BOOK_KEY_CASTLE = 768;  // K, Q, k, q
constexpr int BOOK_KEY_EP = 772;      // + file
constexpr int BOOK_KEY_TURN = 780;    // White to move

extern const u64 bookRandomKeys[BOOK_KEY_COUNT];

u64 bookKeyFromFen(const char* fen);
int bookReadEntry(FILE* f, BookEntry* e);
void bookMoveToText(char* buf, u16 move);
// 0 after writing the chosen move's text into moveText (at least 6 bytes),
// 1 when no move.
int bookProbe(const char* fileName, char* moveText, const char* fen);
// Prints the book moves of the position; 0, or 1 when it printed none.
int bookPrintMoves(const char* fileName, const char* fen);

// The legal move of p that a book move text stands for, 0 when there is none.
// A castling text is tried in its rewritten form (e1g1, e1c1, e8g8, e8c8)
// first and then in its stored form (e1h1, e1a1, e8h8, e8a8): the rewrite
// looks at the text alone and may have turned another piece's move into a
// king's move. Either form may be given.
Move bookMoveToLegalMove(const Position* p, const char* text);
