// A private thread record for board tests: load a FEN and read moves back as
// coordinate text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "board/fen.h"
#include "search/thread.h"
#include "tests/board_tables.h"

class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override { ensureAttackTables(); }

  // The current record after loading `fen` (a failed load fails the test).
  Position* load(const char* fen) {
    thread_.currentPosition = thread_.positionStack;
    EXPECT_EQ(setBoardFromFen(&thread_, fen, nullptr), 1) << fen;
    return thread_.currentPosition;
  }
  // For positions that the checked loader refuses on purpose.
  Position* loadUnchecked(const char* fen) {
    thread_.currentPosition = thread_.positionStack;
    EXPECT_EQ(setBoardFromFenUnchecked(&thread_, fen), 1) << fen;
    return thread_.currentPosition;
  }

  static std::string text(const Position* p, Move m) {
    char buf[8];
    moveToText(buf, m, (int)p->side);
    return buf;
  }
  // "e2e4 e7e5 ..." of a list.
  static std::string texts(const Position* p, const MoveEntry* first, const MoveEntry* end) {
    std::string s;
    for (const MoveEntry* e = first; e < end; e++) {
      if (!s.empty()) s += ' ';
      s += text(p, e->move);
    }
    return s;
  }
  // "e2a6:51 ..." of a list, with scores.
  static std::string scored(const Position* p, const MoveEntry* first, const MoveEntry* end) {
    std::string s;
    for (const MoveEntry* e = first; e < end; e++) {
      if (!s.empty()) s += ' ';
      s += text(p, e->move);
      s += ':';
      s += std::to_string(e->score);
    }
    return s;
  }

  ThreadData& thread() { return thread_; }

 private:
  static inline ThreadData thread_;
};

constexpr const char* KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
