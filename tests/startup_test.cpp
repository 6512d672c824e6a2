// Drives the real program over stdin/stdout: banner, configuration, mode line.
#include <gtest/gtest.h>

#include "tests/engine_session.h"
#include "tests/process.h"

// "hello", the empty line and "qu" get no answer, and "quit" ends the program.
TEST(Startup, BannerPromptAndQuit) {
  ProcessResult r = runEngine("hello\n\nqu\nquit\n");
  EXPECT_EQ(r.status, 0);
  std::string dashes(79, '-');
  EXPECT_EQ(r.out.rfind(dashes + "\ntarvelion chess engine by Teodric Quenstad\nVersion 1.3\n\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(dashes + "\nenter 'console' for console mode... "), std::string::npos);
  // Nothing answers the ignored lines.
  EXPECT_EQ(r.out.substr(r.out.size() - 36), "enter 'console' for console mode... ");
}

TEST(Startup, EndOfInputEndsWithStatusZero) {
  ProcessResult r = runEngine("");
  EXPECT_EQ(r.status, 0);
}

// startupText's argument follows the configured Thread value: 2 without a file, 5 with the file
// below.
TEST(Startup, GoldenWithoutConfigurationFile) {
  ProcessResult r = runEngine("quit\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, startupText(2));
}

TEST(Startup, GoldenWithConfigurationFile) {
  std::string dir = makeTempDir();
  writeFile(dir + "/tarvelion.ini", "[ENGINE]\nThread=5\n");
  ProcessResult r = runEngine("quit\n", dir);
  removeTree(dir);
  EXPECT_EQ(r.out, startupText(5));
}

// The line of 255 x characters plus "uci" must be read whole. The second line starts with y, so
// its trailing "quit" is ignored and the next "quit" ends the run.
TEST(Startup, LinesThatSelectNothingAreIgnored) {
  // A lone q, a blank before uci, upper case, an empty line, CR-LF, binary
  // bytes, and a long line whose tail would start with "uci" if it were
  // read in pieces.
  std::string input = "q\n uci\nUCI\n\n\r\n\x01\xff\n" + std::string(255, 'x') + "uci\n" + std::string(300, 'y') +
                      "quit\nquit\n";
  ProcessResult r = runEngine(input);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, startupText(2));
}

// A prefix is enough, including "ucinewgame" and a line ending in CR.
TEST(Startup, EveryLineBeginningWithUciSelectsUci) {
  for (const char* line : {"uci", "ucinewgame", "uci\r"}) {
    std::string dir = makeTempDir();
    writeFile(dir + "/tarvelion.ini", smallIni());
    ProcessResult r = runEngine(std::string(line) + "\nquit\n", dir);
    removeTree(dir);
    EXPECT_EQ(r.status, 0) << line;
    EXPECT_NE(r.out.find("\nuciok\n"), std::string::npos) << line;
  }
}

TEST(Startup, LinesBeginningWithCSelectTheConsole) {
  for (const char* line : {"c", "console", "cxyz"}) {
    std::string dir = makeTempDir();
    writeFile(dir + "/tarvelion.ini", smallIni());
    ProcessResult r = runEngine(std::string(line) + "\nquit\n", dir);
    removeTree(dir);
    EXPECT_EQ(r.status, 0) << line;
    EXPECT_NE(r.out.find("\nWelcome in tarvelion\n"), std::string::npos) << line;
  }
}

// A "quit" prefix ends at the mode prompt, so the "uci" line after it is never read and the output
// is the plain startup text.
TEST(Startup, QuitVariantsEndAtTheModePrompt) {
  for (const char* line : {"quit", "quitting now"}) {
    ProcessResult r = runEngine(std::string(line) + "\nuci\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, startupText(2)) << line;
  }
}
