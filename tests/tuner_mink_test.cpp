// The console's "mink": the Texel error of "selected.csv" for K = 1.640 to
// 1.650, from the real program, on files written into its working folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/engine_session.h"

namespace {

const std::string START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const std::string KPK = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";
const std::string NO_MESSAGE = "No position to evaluate in selected.csv\n\n";

// The eleven lines with the same error, then the minimum.
std::string flatScan(const std::string& e, const std::string& percent) {
  std::string out;
  for (int i = 0; i <= 10; i++)
    out += "with k = 1.6" + std::to_string(40 + i) + "000, e = " + e + " (" + percent + "%)\n";
  return out + "\ne min " + e + "     best k 1.640000\n\n";
}

class Mink : public ::testing::Test {
 protected:
  Mink() : s_("console") {}
  std::string mink(const std::string& file) {
    writeFile(s_.proc().workDir() + "/selected.csv", file);
    return s_.command("mink");
  }
  EngineSession s_;
};

TEST_F(Mink, ScansElevenScalesAndKeepsTheFirstBest) {
  ASSERT_TRUE(s_.ready());
  // An evaluation of 0: a drawn game adds 0, a decided one 0.25.
  EXPECT_EQ(mink(START + ";1-0;\n" + START + ";1/2-1/2;\n" + START + ";0-1;\n"), flatScan("0.166667", "0.41"));

  struct Case {
    std::string file;
    const char* first;  // the line of K = 1.640
    const char* last;   // the line of K = 1.650
    const char* best;
  };
  const Case cases[] = {
      {KPK + ";1-0;\n", "e = 0.098314 (0.31%)", "e = 0.097671 (0.31%)", "e min 0.097671     best k 1.650000"},
      {KPK + ";1/2-1/2;\n", "e = 0.034763 (0.19%)", "e = 0.035147 (0.19%)", "e min 0.034763     best k 1.640000"},
      // The result as the last thing on the line, and CRLF files.
      {KPK + ";1-0\n", "e = 0.098314 (0.31%)", "e = 0.097671 (0.31%)", "e min 0.097671     best k 1.650000"},
      {KPK + ";1-0;\r\n", "e = 0.098314 (0.31%)", "e = 0.097671 (0.31%)", "e min 0.097671     best k 1.650000"},
      {KPK + ";1-0\r\n", "e = 0.098314 (0.31%)", "e = 0.097671 (0.31%)", "e min 0.097671     best k 1.650000"},
      // Refused lines, and the pieces of a line longer than 254 characters,
      // are not part of the mean.
      {"x;1-0;\n" + KPK + ";1-0;" + std::string(300, 'c') + "\n4k3/8/8/8/8/8/8/8 w - - 0 1;1-0;\n",
       "e = 0.098314 (0.31%)", "e = 0.097671 (0.31%)", "e min 0.097671     best k 1.650000"},
  };
  for (const Case& c : cases) {
    std::string out = mink(c.file);
    EXPECT_EQ(out.rfind(std::string("with k = 1.640000, ") + c.first + "\n", 0), 0u) << c.file << out;
    EXPECT_NE(out.find(std::string("\nwith k = 1.650000, ") + c.last + "\n\n" + c.best + "\n\n"), std::string::npos)
        << c.file << out;
  }
}

// White's view: a position with Black to move is scored negated.
TEST_F(Mink, BlackToMoveIsScoredFromWhitesSide) {
  ASSERT_TRUE(s_.ready());
  const std::string blackToMove = mink("4k3/8/8/8/8/8/8/3QK3 b - - 0 1;0-1;\n");
  const std::string whiteToMove = mink("4k3/8/8/8/8/8/8/3QK3 w - - 0 1;1-0;\n");
  EXPECT_EQ(blackToMove.rfind("with k = 1.640000, e = 0.99", 0), 0u) << blackToMove;
  EXPECT_EQ(whiteToMove.rfind("with k = 1.640000, e = 0.00", 0), 0u) << whiteToMove;
  // A line without a result field counts as a loss for White.
  EXPECT_EQ(mink(KPK + "\n"), mink(KPK + ";0-1;\n"));
}

// With nothing evaluated there is no mean to show; the console goes on, its
// position the last one accepted and whole (keys as computed from scratch).
TEST_F(Mink, NothingToEvaluateAndRefusedLinesLeaveAWholePosition) {
  ASSERT_TRUE(s_.ready());
  EXPECT_EQ(mink(""), NO_MESSAGE);
  EXPECT_EQ(
      mink("x;1-0;\n8/8/8/8/8/8/8/4K3 w - - 0 1;1-0;\nrnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1;1-0;\n"),
      NO_MESSAGE);
  EXPECT_EQ(s_.command("getboard"), "FEN: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - \n\n");

  mink(KPK + ";1-0;\n4k3/8/8/8/8/8/4P3/4K2K w - - 0 1;1-0;\n");
  EXPECT_EQ(s_.command("getboard"), "FEN: 4k3/8/8/8/8/8/4P3/4K3 w - - \n\n");
  std::string keys = s_.command("key");
  auto value = [&keys](const std::string& label) {
    size_t at = keys.find(label);
    return at == std::string::npos ? std::string("?")
                                   : keys.substr(at + label.size(), keys.find('\n', at) - at - label.size());
  };
  EXPECT_EQ(value("HashKey     (full): "), value("HashKey     (inc) : ")) << keys;
  EXPECT_EQ(value("HashPawnKey (full): "), value("HashPawnKey (inc) : ")) << keys;
  EXPECT_NE(value("HashKey     (full): "), "?") << keys;
}

TEST(MinkWithoutFile, EndsTheProgramWithFileNotFound) {
  std::string dir = makeTempDir();
  writeFile(dir + "/tarvelion.ini", smallIni());
  ProcessResult r = runEngine("console\nmink\ngetboard\n", dir);
  removeTree(dir);
  EXPECT_EQ(r.status, 1);
  const std::string tail = "tarvelion> File not found\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
}

// A "selected.csv" that is no regular file ends the program as a missing one
// does, at once: a device that never ends, a FIFO without a writer, a folder.
TEST(MinkWithoutFile, SpecialFilesEndTheProgramAsAMissingFile) {
  const char* kinds[] = {"link to /dev/zero", "fifo", "directory"};
  for (const std::string kind : kinds) {
    std::string dir = makeTempDir();
    writeFile(dir + "/tarvelion.ini", smallIni());
    const std::string selected = dir + "/selected.csv";
    if (kind == "fifo")
      ASSERT_EQ(mkfifo(selected.c_str(), 0600), 0);
    else if (kind == "directory")
      ASSERT_EQ(mkdir(selected.c_str(), 0700), 0);
    else
      ASSERT_EQ(symlink("/dev/zero", selected.c_str()), 0);
    ProcessResult r = runEngine("console\nmink\ngetboard\n", dir, 10000);
    removeTree(dir);
    EXPECT_FALSE(r.timedOut) << kind;
    EXPECT_EQ(r.status, 1) << kind;
    const std::string tail = "tarvelion> File not found\n";
    ASSERT_GE(r.out.size(), tail.size()) << kind;
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << kind << r.out;
  }
}

}  // namespace
