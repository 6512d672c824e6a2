// The console's tablebase words through the real program: "probe" prints
// the root probe of the current position, "syzygy" runs the self-test over
// the reference files of its folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/engine_session.h"
#include "tests/process.h"
#include "tests/tb_support.h"

namespace {

const std::string FOLDER = "D:/Release Under Test/TestSyzygy/";

// The output of "probe" after the board diagram.
std::string afterBoard(const std::string& out) {
  const size_t at = out.find("Legal moves:");
  return at == std::string::npos ? "<no probe output>" + out : out.substr(at);
}

}  // namespace

TEST(TbConsole, ProbeLines) {
  REQUIRE_REAL_TABLES();
  EngineSession s("console", syzygyIni(syzygyDir()));
  ASSERT_TRUE(s.ready()) << s.out();
  struct Case {
    const char* fen;
    const char* word;
    std::string lines;
  } cases[] = {
      {"8/8/8/8/B7/N7/K2k4/8 b - - 0 1", "probe",
       "Legal moves:    6\nMove: d2e1\nMove: d2c1\nMove: d2e2\nMove: d2e3\nMove: d2d3\nMove: d2c3\n\n"
       "EGTB position:  1  (1=true, 0=false)\nDTZ:            -59\nWDL:            -2\nTBScore:        -15000\n\n"
       "EGTB moves:     4\nMove: d2e2   DTZ: -59\nMove: d2d3   DTZ: -59\nMove: d2e3   DTZ: -59\nMove: d2c3   DTZ: -59\n\n"},
      // Only the king's capture draws; "probe" is matched by its first five letters.
      {"8/8/8/5K2/8/8/8/2kR4 b - - 0 1", "probe 3",
       "Legal moves:    3\nMove: c1d1\nMove: c1c2\nMove: c1b2\n\n"
       "EGTB position:  1  (1=true, 0=false)\nDTZ:            0\nWDL:            0\nTBScore:        0\n\n"
       "EGTB moves:     1\nMove: c1d1   DTZ: 0\n\n"},
      {"7k/8/6R1/8/8/5K2/8/8 b - - 0 1", "probes",
       "Legal moves:    1\nMove: h8h7\n\n"
       "EGTB position:  1  (1=true, 0=false)\nDTZ:            -12\nWDL:            -2\nTBScore:        -15000\n\n"
       "EGTB moves:     1\nMove: h8h7   DTZ: -12\n\n"},
      // Castling rights: the tables are not asked.
      {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "probe",
       "Legal moves:    16\nMove: e1c1\nMove: a1a8\nMove: a1a7\nMove: a1a6\nMove: a1a5\nMove: a1a4\nMove: a1a3\n"
       "Move: a1a2\nMove: a1d1\nMove: a1c1\nMove: a1b1\nMove: e1f2\nMove: e1e2\nMove: e1d2\nMove: e1f1\nMove: e1d1\n\n"
       "EGTB position:  0  (1=true, 0=false)\nDTZ:            0\nWDL:            0\nTBScore:        0\n\n"
       "EGTB moves:     16\n\n"},
  };
  for (const Case& c : cases) {
    s.command(std::string("setboard ") + c.fen);
    EXPECT_EQ(afterBoard(s.command(c.word)), c.lines) << c.fen;
  }
}

// Without tablebases the probes report their failure values.
TEST(TbConsole, ProbeWithoutTablebases) {
  EngineSession s("console");
  ASSERT_TRUE(s.ready());
  s.command("setboard 8/8/8/8/B7/N7/K2k4/8 b - - 0 1");
  const std::string out = afterBoard(s.command("probe"));
  EXPECT_NE(out.find("\nEGTB position:  0  (1=true, 0=false)\nDTZ:            0\nWDL:            0\n"
                     "TBScore:        0\n\nEGTB moves:     6\n\n"),
            std::string::npos)
      << out;
}

namespace {

// A console session whose working directory holds the reference folder with
// the given test files (TestCase_01.txt first; missing ones stay missing).
class Harness {
 public:
  explicit Harness(const std::vector<std::string>& files) : s_("console", syzygyIni(syzygyDir())) {
    const std::string dir = s_.proc().workDir();
    folder_ = dir + "/" + FOLDER;
    mkdir((dir + "/D:").c_str(), 0755);
    mkdir((dir + "/D:/Release Under Test").c_str(), 0755);
    mkdir(folder_.c_str(), 0755);
    for (size_t i = 0; i < files.size(); i++) writeFile(folder_ + "TestCase_0" + std::to_string(i + 1) + ".txt", files[i]);
  }
  EngineSession& session() { return s_; }
  std::string file(const std::string& name) const { return readWholeFile(folder_ + name); }

 private:
  EngineSession s_;
  std::string folder_;
};

std::string pathLine(int n) { return "\033[2J\033[H" + FOLDER + "TestCase_0" + std::to_string(n) + ".txt\n"; }

}  // namespace

// Lines whose values match produce no output; the others land in the error
// file of what differs (both when both differ), bad FENs and lines without
// three fields in BadFEN.txt. The error files grow from run to run.
TEST(TbConsole, HarnessSortsTheLines) {
  REQUIRE_REAL_TABLES();
  const std::string good =
      "8/8/8/8/B7/N7/K2k4/8 b - - 0 1,-59,-2\n"
      "k7/7Q/1K6/8/8/8/8/8 w - - 0 1,1,2\n"
      "k7/2Q5/2K5/8/8/8/8/8 b - - 0 1,0,0\n"
      "8/8/8/8/8/8/1Q6/k6K b - - 0 1, 0, 0\n";
  const std::string wrongWdl = "k7/7Q/1K6/8/8/8/8/8 w - - 0 1,1,1\n";
  const std::string wrongDtz = "8/8/8/8/B7/N7/K2k4/8 b - - 0 1,-58,-2\n";
  const std::string wrongBoth = "k7/2Q5/2K5/8/8/8/8/8 b - - 0 1,+3,-2\n";
  const std::string badFen = "8/8/8/8/B7/N7/K2k4 b - - 0 1,-59,-2\n";
  const std::string fewFields = "8/8/8/8/B7/N7/K2k4/8 b - - 0 1,-59\n";
  Harness h({good + wrongWdl + good + wrongDtz + "\n" + wrongBoth + badFen + fewFields, good, "", "", "", "", "", "",
             wrongDtz});
  std::string expected;
  for (int n = 1; n <= 9; n++) expected += pathLine(n);
  expected += "\nSyzygy Test ended.\n\n";
  for (int run = 1; run <= 2; run++) {
    EXPECT_EQ(h.session().command("syzygy", 30000), expected);
    std::string wdl, dtz, bad;
    for (int i = 0; i < run; i++) {
      wdl += wrongWdl + wrongBoth;
      dtz += wrongDtz + wrongBoth + wrongDtz;
      bad += "\n" + badFen + fewFields;
    }
    EXPECT_EQ(h.file("ErrorWDL.txt"), wdl) << "run " << run;
    EXPECT_EQ(h.file("ErrorDTZ.txt"), dtz) << "run " << run;
    EXPECT_EQ(h.file("BadFEN.txt"), bad) << "run " << run;
  }
  // The last line set stays as the game position.
  EXPECT_EQ(h.session().command("getboard"), "FEN: 8/8/8/8/B7/N7/K2k4/8 b - - \n\n");
}

// Every 100,000 lines of a file: the path, the bar over a nominal 2,500,000
// lines (3% and two bars at the first report) and the error counts so far,
// the first file's included.
TEST(TbConsole, HarnessProgressDisplay) {
  REQUIRE_REAL_TABLES();
  std::string many;
  for (int i = 0; i < 100000; i++) many += "8/8/8/8/8/8/8/K1k5 w - - 0 1,0,0\n";
  Harness h({"k7/7Q/1K6/8/8/8/8/8 w - - 0 1,1,1\nnot a fen,0,0\n", many + "8/8/8/8/8/8/8/K1k5 w - - 0 1,1,0\n", "", "", "",
             "", "", "", ""});
  const std::string out = h.session().command("syzygy", 60000);
  const std::string report = pathLine(2) + "\r  3% [||" + std::string(58, ' ') + "]\n" +
                             "WDL Error:           1   0.00%\n"
                             "DTZ Error:           0   0.00%\n"
                             "FEN Error:           1   0.00%\n";
  EXPECT_NE(out.find(pathLine(2) + report + pathLine(3)), std::string::npos) << out;
  EXPECT_EQ(out.find("%] "), std::string::npos);
  EXPECT_EQ(out.find("[||"), out.rfind("[||")) << "one report only";
  EXPECT_EQ(h.file("ErrorDTZ.txt"), "8/8/8/8/8/8/8/K1k5 w - - 0 1,1,0\n");
}

// A missing reference file ends the program, and so does one that is not a
// regular file: a FIFO would otherwise block the console for ever.
TEST(TbConsole, HarnessFileNotFound) {
  const char* kinds[] = {"missing", "fifo", "directory", "/dev/zero"};
  for (const std::string kind : kinds) {
    SCOPED_TRACE(kind);
    Harness h({"", "", "", "", "", "", "", ""});  // no TestCase_09.txt
    EngineSession& s = h.session();
    const std::string ninth = s.proc().workDir() + "/" + FOLDER + "TestCase_09.txt";
    int made = 0;
    if (kind == "fifo") made = mkfifo(ninth.c_str(), 0600);
    if (kind == "directory") made = mkdir(ninth.c_str(), 0755);
    if (kind == "/dev/zero") made = symlink("/dev/zero", ninth.c_str());
    ASSERT_EQ(made, 0);
    const size_t from = s.mark();
    s.send("syzygy");
    EXPECT_EQ(s.proc().waitExit(20000), 1);
    EXPECT_NE(s.out().find(pathLine(8) + "File not found\n", from), std::string::npos) << s.out().substr(from);
  }
}
