// Things that are not regular files where the program expects a table file
// or its configuration: a FIFO, a link to a FIFO, a directory and a link to
// /dev/zero, in place of a ".rtbz" file, of a ".rtbw" file after start-up and
// of "tarvelion.ini". Opening any of them must not block: start-up reaches
// "uciok", every search answers with a legal move, the console's "probe"
// returns and "quit" ends the program with status 0.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine_session.h"
#include "tests/process.h"
#include "tests/tb_support.h"
#include "tests/uci_oracle.h"

namespace {

enum class Place { DtzFile, WdlFileAfterStartup, Configuration };
enum class Kind { Fifo, LinkToFifo, Directory, LinkToDevice };

struct SpecialCase {
  Place place;
  Kind kind;
};

// Generous: a sanitizer build on a crowded machine is slow, a blocked
// program never answers.
constexpr int ANSWER_MS = 20000;

// White's king and rook against the king: every move of the search and of
// the root probe stays in KRvK or reaches bare kings.
const std::string FEN = "8/8/8/4k3/8/8/8/R5K1 w - - 0 1";
const std::string MATERIAL = "KRvK";

// Puts the special file at path; a FIFO that a link names lies beside it.
int makeSpecial(Kind kind, const std::string& path) {
  switch (kind) {
    case Kind::Fifo:
      return mkfifo(path.c_str(), 0600);
    case Kind::LinkToFifo:
      return mkfifo((path + ".fifo").c_str(), 0600) | symlink((path + ".fifo").c_str(), path.c_str());
    case Kind::Directory:
      return mkdir(path.c_str(), 0700);
    case Kind::LinkToDevice:
      return symlink("/dev/zero", path.c_str());
  }
  return -1;
}

size_t occurrences(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
  return n;
}

class SpecialFile : public testing::TestWithParam<SpecialCase> {
 protected:
  void SetUp() override {
    const Place place = GetParam().place;
    if (place != Place::Configuration) REQUIRE_REAL_TABLES();
    work_ = makeTempDir();
    if (place == Place::Configuration) {
      ASSERT_EQ(makeSpecial(GetParam().kind, work_ + "/tarvelion.ini"), 0);
      return;
    }
    // The real tables, each through a link, in a folder of the test's own.
    tables_ = work_ + "/tables";
    ASSERT_EQ(mkdir(tables_.c_str(), 0700), 0);
    for (const auto& f : std::filesystem::directory_iterator(syzygyDir())) {
      const std::string name = f.path().filename().string();
      ASSERT_EQ(symlink(f.path().c_str(), (tables_ + "/" + name).c_str()), 0) << name;
      registered_ += f.path().extension() == ".rtbw";
    }
    writeFile(work_ + "/tarvelion.ini", syzygyIni(tables_, 2));
    special_ = tables_ + "/" + MATERIAL + (place == Place::DtzFile ? ".rtbz" : ".rtbw");
    if (place == Place::DtzFile) swapIn();
  }
  void TearDown() override {
    if (!work_.empty()) removeTree(work_);  // the FIFOs go with it
  }

  // The special file in place of the table file.
  void swapIn() {
    removeTree(special_);
    ASSERT_EQ(makeSpecial(GetParam().kind, special_), 0);
  }
  // The link to the real table file again.
  void restore() {
    removeTree(special_);
    removeTree(special_ + ".fifo");
    const std::string real = syzygyDir() + "/" + std::filesystem::path(special_).filename().string();
    ASSERT_EQ(symlink(real.c_str(), special_.c_str()), 0);
  }

  // Start-up text before the mode line: with a configuration that cannot be
  // read, that of the defaults.
  void checkStartup(EngineProcess& p) {
    ASSERT_TRUE(p.waitFor("enter 'console' for console mode... ", ANSWER_MS)) << p.output();
    if (GetParam().place == Place::Configuration) {
      EXPECT_EQ(p.output(), startupText(2));
    }
  }
  // Every table place prints its message once; the configuration none.
  void checkMessages(const std::string& out) {
    const size_t expected = GetParam().place == Place::Configuration ? 0 : 1;
    EXPECT_EQ(occurrences(out, "Could not open "), expected) << out;
    if (expected) {
      EXPECT_EQ(occurrences(out, "Could not open " + special_ + " for reading.\n"), 1u) << out;
    }
    EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
    EXPECT_EQ(out.find("runtime error"), std::string::npos) << out;
  }

  std::string work_, tables_, special_;
  int registered_ = 0;
};

TEST_P(SpecialFile, SearchesAnswerProbeReturnsQuitEnds) {
  const bool swapAfterStartup = GetParam().place == Place::WdlFileAfterStartup;
  MoveOracle oracle;
  ASSERT_TRUE(oracle.set(FEN));
  {
    EngineProcess p(work_);
    checkStartup(p);
    p.sendLine("uci");
    ASSERT_TRUE(p.waitFor("uciok\n", ANSWER_MS)) << p.output();
    if (!tables_.empty()) {
      EXPECT_NE(p.output().find("\nFound " + std::to_string(registered_) + " tablebases.\nuciok\n"), std::string::npos)
          << p.output();
    }
    if (swapAfterStartup) swapIn();
    for (int search = 0; search < 2; search++) {
      const size_t from = p.output().size();
      p.sendLine("position fen " + FEN);
      p.sendLine("go movetime 100");
      ASSERT_TRUE(p.waitFor("bestmove ", ANSWER_MS, from)) << "search " << search << p.output().substr(from);
      ASSERT_TRUE(p.waitFor("\n", ANSWER_MS, p.output().find("bestmove ", from)));
      const std::string move = bestMoveAfter(p.output(), from);
      EXPECT_TRUE(oracle.isLegal(move)) << move;
    }
    p.sendLine("quit");
    EXPECT_EQ(p.waitExit(ANSWER_MS), 0);
    checkMessages(p.output());
  }
  if (swapAfterStartup) restore();
  {
    EngineProcess p(work_);
    checkStartup(p);
    p.sendLine("console");
    ASSERT_TRUE(p.waitFor("tarvelion> ", ANSWER_MS)) << p.output();
    if (swapAfterStartup) swapIn();
    p.sendLine("setboard " + FEN);
    p.sendLine("probe");
    const size_t from = p.output().size();
    ASSERT_TRUE(p.waitFor("EGTB moves:", ANSWER_MS, from)) << p.output().substr(from);
    ASSERT_TRUE(p.waitFor("tarvelion> ", ANSWER_MS, p.output().find("EGTB moves:", from))) << p.output().substr(from);
    p.sendLine("quit");
    EXPECT_EQ(p.waitExit(ANSWER_MS), 0);
    checkMessages(p.output());
  }
}

std::string caseName(const SpecialCase& c) {
  static const char* const places[] = {"rtbz", "rtbwAfterStartup", "ini"};
  static const char* const kinds[] = {"Fifo", "LinkToFifo", "Directory", "LinkToDevZero"};
  return std::string(places[(int)c.place]) + "_" + kinds[(int)c.kind];
}

// The row's name in failure messages and in the test list.
void PrintTo(const SpecialCase& c, std::ostream* os) { *os << caseName(c); }

std::vector<SpecialCase> allCases() {
  std::vector<SpecialCase> cases;
  for (Place place : {Place::DtzFile, Place::WdlFileAfterStartup, Place::Configuration})
    for (Kind kind : {Kind::Fifo, Kind::LinkToFifo, Kind::Directory, Kind::LinkToDevice})
      cases.push_back({place, kind});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(InPlaceOfAFile, SpecialFile, testing::ValuesIn(allCases()),
                         [](const testing::TestParamInfo<SpecialCase>& info) { return caseName(info.param); });

}  // namespace
