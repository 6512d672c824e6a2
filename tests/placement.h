// Random placements of a tablebase material, shared by the tablebase tests
// and the tablebase benchmark: a board of 64 characters, a1 first ('.' for
// empty, FEN letters otherwise), and the side to move.
#pragma once

#include <random>
#include <string>

#include "board/types.h"

struct Placement {
  std::string board;
  u32 side;
};

// The FEN text of a placement, without castling rights or en-passant square.
inline std::string placementFen(const Placement& p) {
  std::string fen;
  for (int rank = 7; rank >= 0; rank--) {
    int empty = 0;
    for (int file = 0; file < 8; file++) {
      char c = p.board[rank * 8 + file];
      if (c == '.') {
        empty++;
        continue;
      }
      if (empty) fen += (char)('0' + empty);
      empty = 0;
      fen += c;
    }
    if (empty) fen += (char)('0' + empty);
    if (rank) fen += '/';
  }
  fen += p.side == BLACK ? " b - - 0 1" : " w - - 0 1";
  return fen;
}

// The material of a signature ("KQRvKR") placed at random: the side written
// first as White (or as Black when `swapColours`), pawns on ranks 2 to 7,
// random side to move. May be illegal; the FEN loader refuses such ones.
inline Placement randomPlacement(const std::string& name, bool swapColours, std::mt19937_64& rng) {
  Placement p{std::string(64, '.'), (u32)(rng() & 1)};
  bool first = true;
  for (char c : name) {
    if (c == 'v') {
      first = false;
      continue;
    }
    const bool white = first != swapColours;
    const char letter = white ? c : (char)(c - 'A' + 'a');
    for (;;) {
      const int sq = (int)(rng() % 64);
      if (p.board[sq] != '.') continue;
      if (c == 'P' && (sq < 8 || sq >= 56)) continue;
      p.board[sq] = letter;
      break;
    }
  }
  return p;
}
