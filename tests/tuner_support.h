// Shared set-up of the in-process tuner tests: a fresh working directory
// (the tuner's files live in the working directory) and the parameter records
// as they were, restored after every test; for the tests of the stages and
// the tuner's files, the game record's thread and the search tables.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "search/thread.h"
#include "tests/board_tables.h"
#include "tests/engine_session.h"
#include "tests/search_support.h"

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

// Without the search tables: nothing here searches, and the death tests fork
// a process that runs no helper thread.
class TunerFiles : public TunerTest {
 protected:
  void SetUp() override {
    TunerTest::SetUp();
    mainThread.currentPosition = mainThread.positionStack;
  }
  // Runs a stage with its printing captured.
  std::string run(void (*stage)(ThreadData*)) {
    testing::internal::CaptureStdout();
    stage(&mainThread);
    return testing::internal::GetCapturedStdout();
  }
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  // name -> value of "name;value;" lines or of "#define name value" lines.
  static std::map<std::string, int> tunedCsvValues(const std::string& text) {
    std::map<std::string, int> out;
    for (const std::string& l : lines(text)) {
      size_t semi = l.find(';');
      out[l.substr(0, semi)] = std::stoi(l.substr(semi + 1));
    }
    return out;
  }
  static std::map<std::string, int> headerValues(const std::string& text) {
    std::map<std::string, int> out;
    std::regex define("#define (\\S+)           (-?[0-9]+)");
    std::smatch m;
    for (const std::string& l : lines(text))
      if (std::regex_match(l, m, define)) out[m[1]] = std::stoi(m[2]);
    return out;
  }
};

class TunerStages : public TunerFiles {
 protected:
  void SetUp() override {
    TunerFiles::SetUp();
    prepareSearchEngine(1);
  }
};
