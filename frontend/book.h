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

u64 bookKeyFromFen(const char* fen);
int bookReadEntry(FILE* f, BookEntry* e);
void bookMoveToText(char* buf, u16 move);
// 0 after writing the chosen move's text into moveText, 1 when no move.
int bookProbe(const char* fileName, char* moveText, const char* fen);
// Prints the book moves of the position; 0, or 1 when it printed none.
int bookPrintMoves(const char* fileName, const char* fen);
