// FEN input and output and coordinate move text.
#pragma once

#include "board/types.h"

struct ThreadData;

constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Writes the FEN into t's current slot and replays `moves` (may be null).
// Returns 1 on success, 0 when the FEN or a move was refused.
int setBoardFromFen(ThreadData* t, const char* fen, const char* moves);
// Writes the FEN text of p into buf (at least 83 bytes). Always returns 1.
int getBoardFen(const Position* p, char* buf);
// Reads coordinate text ("e2e4", "e7e8q") in position p; 0 when malformed.
Move textToMove(const Position* p, const char* text);
// Writes the text of m into buf (at least 6 bytes); mirror = side of the
// record the move belongs to.
void moveToText(char* buf, Move m, int mirror);
