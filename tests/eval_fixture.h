// Shared set-up of the evaluation and exchange tests: attack tables, the
// default parameters (restored after every test) and a private thread record.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/fen.h"
#include "eval/eval.h"
#include "search/thread.h"
#include "tests/board_tables.h"

inline TuneParam* findParam(const char* name) {
  for (TuneParam& p : tuneParams)
    if (std::strcmp(p.name, name) == 0) return &p;
  ADD_FAILURE() << "no parameter " << name;
  return nullptr;
}

// Sets a record's value and applies the table, as the tuner does.
inline void setParam(const char* name, i32 value) {
  if (TuneParam* p = findParam(name)) p->value = value;
  applyEvalParams();
}

class EvalFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureAttackTables();
    for (const TuneParam& p : tuneParams) defaults.push_back(p.value);
    applyEvalParams();
    thread = std::make_unique<ThreadData>();
    thread->currentPosition = &thread->positionStack[0];
  }
  void TearDown() override {
    for (int i = 0; i < TUNE_PARAM_COUNT; i++) tuneParams[i].value = defaults[i];
    applyEvalParams();
  }

  Position* load(const std::string& fen) {
    thread->currentPosition = &thread->positionStack[0];
    EXPECT_EQ(setBoardFromFen(thread.get(), fen.c_str(), nullptr), 1) << fen;
    return thread->currentPosition;
  }
  // The engine's own test positions may leave the side not to move in check.
  Position* loadUnchecked(const std::string& fen) {
    thread->currentPosition = &thread->positionStack[0];
    EXPECT_EQ(setBoardFromFenUnchecked(thread.get(), fen.c_str()), 1) << fen;
    return thread->currentPosition;
  }
  // Evaluation of a FEN; the thread has no cache, so it is always computed.
  int score(const std::string& fen) {
    load(fen);
    return evaluate(thread.get());
  }

  std::vector<i32> defaults;
  std::unique_ptr<ThreadData> thread;
};
