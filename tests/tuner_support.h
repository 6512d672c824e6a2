// Shared set-up of the in-process tuner tests: a fresh working directory
// (the tuner's files live in the working directory) and the parameter records
// as they were, restored after every test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "eval/eval.h"
#include "tests/board_tables.h"
#include "tests/engine_session.h"

class TunerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureAttackTables();
    for (const TuneParam& p : tuneParams) saved_.push_back(p);
    applyEvalParams();
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    oldDir_ = buf;
    dir_ = makeTempDir();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    EXPECT_EQ(chdir(oldDir_.c_str()), 0);
    removeTree(dir_);
    for (int i = 0; i < TUNE_PARAM_COUNT; i++) tuneParams[i] = saved_[i];
    applyEvalParams();
  }

  static std::string read(const std::string& name) { return readWholeFile(name); }
  static void write(const std::string& name, const std::string& content) { writeFile(name, content); }
  static bool exists(const std::string& name) { return access(name.c_str(), F_OK) == 0; }
  static size_t count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
    return n;
  }
  const std::string& dir() const { return dir_; }
  // A record as it was before the test.
  const TuneParam& saved(int i) const { return saved_[i]; }

 private:
  std::vector<TuneParam> saved_;
  std::string oldDir_, dir_;
};
