// FEN input and output and coordinate move text.
#pragma once

#include "board/types.h"

struct ThreadData;

// Piece letters: index type for Black, type + 8 for White.
extern const char pieceLetters[];

constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Writes the FEN into t's current slot (slot 0 when that slot is not in t's
// stack or leaves no room for a search) and replays `moves` (may be null),
// each checked against the legal moves; a record reached by an irreversible
// move moves down to slot 0. Returns 1 on success; 0 when the FEN was refused
// (t untouched; impossible positions are refused too) or at the first move
// that is not legal (t then holds the last good record).
int setBoardFromFen(ThreadData* t, const char* fen, const char* moves);
// Loads a FEN without refusing impossible positions (any king count, the side
// not to move in check, ...); for the engine's own stored test positions only.
// Still drops castling rights without their pieces and a dangerous
// en-passant file. 1 on success.
int setBoardFromFenUnchecked(ThreadData* t, const char* fen);
// Writes the FEN text of p into buf (at least 83 bytes). Always returns 1.
int getBoardFen(const Position* p, char* buf);
// Reads coordinate text ("e2e4", "e7e8q") in position p; 0 when malformed.
Move textToMove(const Position* p, const char* text);
// Writes the text of m into buf (at least 6 bytes); mirror = side of the
// record the move belongs to.
void moveToText(char* buf, Move m, int mirror);
