// Texel labels for positions without a game: the result that the material
// balance predicts. Shared by the tuner tests and the Texel benchmarks.
#pragma once

#include <string>
#include <vector>

#include "board/fen.h"
#include "board/position.h"

// "1-0", "0-1" or "1/2-1/2" by the material balance (pawn 1, minor 3, rook 5,
// queen 9) from White's side.
inline const char* materialResult(const Position& p) {
  Position w = p;
  if (w.side == BLACK) flipPosition(&w);
  static const int worth[7] = {0, 1, 3, 3, 5, 9, 0};
  int balance = 0;
  for (int sq = 0; sq < 64; sq++) {
    int type = pieceTypeOn(&w, sq);
    balance += (w.us >> sq & 1) ? worth[type] : -worth[type];
  }
  return balance > 0 ? "1-0" : balance < 0 ? "0-1" : "1/2-1/2";
}

// A "selected.csv" text: one FEN;result; line per position.
inline std::string materialLabelledLines(const std::vector<Position>& positions) {
  std::string text;
  char fen[128];
  for (const Position& p : positions) {
    getBoardFen(&p, fen);
    text += std::string(fen) + ";" + materialResult(p) + ";\n";
  }
  return text;
}
