// A board in the test process that checks the moves the program plays.
#pragma once

#include <memory>
#include <string>

#include "board/attack_init.h"
#include "board/fen.h"
#include "board/movegen.h"
#include "search/thread.h"

class MoveOracle {
 public:
  MoveOracle() : t_(new ThreadData()) {
    initAttackTables();
#if defined(TARVELION_USE_PEXT)
    buildPextTables();
#endif
  }
  // Sets up a FEN and a move list; false when either is refused.
  bool set(const std::string& fen, const std::string& moves = "") {
    t_->currentPosition = t_->positionStack;
    return setBoardFromFen(t_.get(), fen.c_str(), moves.empty() ? nullptr : moves.c_str()) == 1;
  }
  bool isLegal(const std::string& text) const {
    if (text.size() < 4) return false;
    Move m = textToMove(t_->currentPosition, text.c_str());
    MoveEntry list[MAX_MOVES];
    MoveEntry* end = genLegalMoves(t_->currentPosition, list);
    for (MoveEntry* e = list; e < end; e++)
      if (e->move == m) return true;
    return false;
  }
  int legalCount() const {
    MoveEntry list[MAX_MOVES];
    return (int)(genLegalMoves(t_->currentPosition, list) - list);
  }
  // The text of the i-th legal move.
  std::string legalMove(int i) const {
    MoveEntry list[MAX_MOVES];
    genLegalMoves(t_->currentPosition, list);
    char buf[8];
    moveToText(buf, list[i].move, (int)t_->currentPosition->side);
    return buf;
  }
  std::string fen() const {
    char buf[128];
    getBoardFen(t_->currentPosition, buf);
    return buf;
  }

 private:
  std::unique_ptr<ThreadData> t_;
};

// The move of the last "bestmove" line at or after `from`, or "".
inline std::string bestMoveAfter(const std::string& out, size_t from) {
  size_t at = out.find("bestmove ", from);
  if (at == std::string::npos) return "";
  size_t last = at;
  while ((at = out.find("bestmove ", at + 1)) != std::string::npos) last = at;
  size_t begin = last + 9;
  size_t end = out.find_first_of(" \n", begin);
  return out.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}
