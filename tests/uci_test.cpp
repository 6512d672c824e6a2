// The UCI protocol, driven over stdin/stdout of the real program.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "board/fen.h"
#include "tests/engine_session.h"
#include "tests/test_support.h"
#include "tests/uci_oracle.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string FOOLS_MATE = "f2f3 e7e5 g2g4 d8h4";

int count(const std::string& text, const std::string& needle, size_t from = 0) {
  int n = 0;
  for (size_t at = text.find(needle, from); at != std::string::npos; at = text.find(needle, at + 1)) n++;
  return n;
}

// One answer of a search: the depths of its info lines in order, the first
// move of its last pv and the move of its "bestmove" line.
struct Answer {
  std::vector<int> depths;
  std::string pvMove;
  std::string bestmove;
};

std::string firstWord(const std::string& text) { return text.substr(0, text.find(' ')); }

std::vector<Answer> answersIn(const std::string& text) {
  std::vector<Answer> answers;
  Answer current;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("info depth ", 0) == 0) {
      current.depths.push_back(std::atoi(line.c_str() + 11));
      size_t pv = line.find(" pv ");
      current.pvMove = pv == std::string::npos ? "" : firstWord(line.substr(pv + 4));
    } else if (line.rfind("bestmove ", 0) == 0) {
      current.bestmove = firstWord(line.substr(9));
      answers.push_back(current);
      current = Answer{};
    }
  }
  return answers;
}

// A searched answer: an info line for every depth from 1 up to `depth` (one
// repeated after a fail-high or fail-low, none beyond; with `depth` 0 any
// depth reached), and the first move of the last pv played.
testing::AssertionResult searchedTo(const Answer& a, int depth) {
  std::ostringstream depths;
  for (int d : a.depths) depths << d << " ";
  if (a.depths.empty() || a.depths.front() != 1) return testing::AssertionFailure() << "depths " << depths.str();
  for (size_t i = 1; i < a.depths.size(); i++)
    if (a.depths[i] != a.depths[i - 1] && a.depths[i] != a.depths[i - 1] + 1)
      return testing::AssertionFailure() << "depths " << depths.str();
  if (depth > 0 && a.depths.back() != depth) return testing::AssertionFailure() << "depths " << depths.str();
  if (a.bestmove.empty() || a.bestmove != a.pvMove)
    return testing::AssertionFailure() << "bestmove " << a.bestmove << " after pv " << a.pvMove;
  return testing::AssertionSuccess();
}

TEST(Uci, HandshakeGolden) {
  std::string dir = makeTempDir();
  writeFile(dir + "/tarvelion.ini", smallIni(2));
  ProcessResult r = runEngine("uci\nquit\n", dir);
  removeTree(dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, startupText(2) +
                       "\nid name tarvelion\nid author Teodric Quenstad\n"
                       "option name Ponder type check default true\n"
                       "option name OwnBook type check default true\n"
                       "Allocated     4 MB for the Hash Table\n"
                       "Allocated     4 MB for the HashEval Table for Thread 1\n"
                       "Allocated     4 MB for the HashEval Table for Thread 2\n"
                       "Allocated     4 MB for the HashQ Table for Thread 1\n"
                       "Allocated     4 MB for the HashQ Table for Thread 2\n"
                       "uciok\n");
}

TEST(Uci, QuietCommandsGetNoAnswer) {
  EngineSession s;
  ASSERT_TRUE(s.ready());
  size_t from = s.mark();
  for (const char* line : {"uci", "setoption name Ponder value false", "debug on", "register later", "", "stop",
                           "ponderhit", "hello", "  isready"})
    s.send(line);
  ASSERT_TRUE(s.sync());
  EXPECT_EQ(s.out().substr(from), "readyok\n");
}

TEST(Uci, GoDepthPrintsInfoLinesAndBestmove) {
  EngineSession s;
  size_t from = s.mark();
  s.send("position startpos moves e2e4 e7e5");
  s.send("go depth 3");
  ASSERT_TRUE(s.waitFor("bestmove ", from));
  ASSERT_TRUE(s.waitFor("\n", s.out().find("bestmove ", from)));
  EXPECT_NE(s.out().find("info depth  3", from), std::string::npos);
  EXPECT_EQ(s.out().find("info depth  4", from), std::string::npos);
  MoveOracle oracle;
  ASSERT_TRUE(oracle.set(START_FEN, "e2e4 e7e5"));
  EXPECT_TRUE(oracle.isLegal(bestMoveAfter(s.out(), from))) << s.out().substr(from);
}

TEST(Uci, DepthOneIsIgnoredAndLaterDepthsPersist) {
  EngineSession s;
  size_t from = s.mark();
  s.send("go depth 2");
  ASSERT_TRUE(s.waitFor("bestmove ", from));
  from = s.mark();
  s.send("position startpos");
  s.send("go depth 1");  // keeps 2
  ASSERT_TRUE(s.waitFor("bestmove ", from));
  EXPECT_NE(s.out().find("info depth  2", from), std::string::npos);
  EXPECT_EQ(s.out().find("info depth  3", from), std::string::npos);
}

TEST(Uci, MateOnTheBoardAnswersBestmove0000) {
  EngineSession s;
  size_t from = s.mark();
  s.send("position startpos moves " + FOOLS_MATE);
  s.send("go depth 3");
  ASSERT_TRUE(s.waitFor("0-1 {Black mates}\n", from));
  EXPECT_NE(s.out().find("bestmove 0000\n", from), std::string::npos);
  // Nothing was played: the same answer again.
  from = s.mark();
  s.send("go depth 3");
  ASSERT_TRUE(s.waitFor("0-1 {Black mates}\n", from));
  EXPECT_NE(s.out().find("bestmove 0000\n", from), std::string::npos);
}

TEST(Uci, GameEndLineFollowsBestmove) {
  // Fifty moves of knight shuffles: the engine's move ends the game by the
  // fifty-move rule, and the line comes after "bestmove".
  std::string moves;
  for (int i = 0; i < 25; i++) moves += "g1f3 g8f6 f3g1 f6g8 ";
  EngineSession s;
  size_t from = s.mark();
  s.send("position startpos moves " + moves);
  s.send("go depth 2");
  ASSERT_TRUE(s.waitFor("1/2-1/2 {Draw by 50 move rule}\n", from));
  EXPECT_LT(s.out().find("bestmove ", from), s.out().find("1/2-1/2 {Draw by 50 move rule}", from));
}

// A GUI that sends "isready" as soon as it reads "bestmove" gets "readyok"
// only after the game-end line of that move.
TEST(UciThreads, IsreadyRightAfterBestmoveFollowsTheGameEndLine) {
  EngineSession s;
  for (int i = 0; i < 10; i++) {
    size_t from = s.mark();
    s.send("position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    s.send("go depth 2");
    ASSERT_TRUE(s.waitFor("bestmove ", from));
    s.send("isready");
    ASSERT_TRUE(s.waitFor("readyok\n", from));
    size_t end = s.out().find("1-0 {White mates}", from);
    ASSERT_NE(end, std::string::npos) << s.out().substr(from);
    EXPECT_LT(end, s.out().find("readyok\n", from)) << s.out().substr(from);
  }
}

TEST(Uci, LongMoveListsAreReplayed) {
  // A long random game, sent whole; the answer must be legal in its last
  // position.
  MoveOracle oracle;
  std::string moves;
  // Random games until one lasts 400 plies with moves left at its end.
  for (unsigned seed = 1; seed < 100; seed++) {
    moves.clear();
    unsigned state = seed;
    int ply = 0;
    for (; ply < 400; ply++) {
      ASSERT_TRUE(oracle.set(START_FEN, moves)) << moves;
      int n = oracle.legalCount();
      if (n == 0) break;
      state = state * 1103515245u + 12345u;
      moves += oracle.legalMove((int)((state >> 16) % (unsigned)n)) + " ";
    }
    ASSERT_TRUE(oracle.set(START_FEN, moves));
    if (ply == 400 && oracle.legalCount() > 0) break;
  }
  ASSERT_GT(oracle.legalCount(), 0);
  ASSERT_EQ(std::count(moves.begin(), moves.end(), ' '), 400);
  EngineSession s;
  size_t from = s.mark();
  s.send("position startpos moves " + moves);
  s.send("go depth 2");
  ASSERT_TRUE(s.waitFor("bestmove ", from));
  ASSERT_TRUE(s.waitFor("\n", s.out().find("bestmove ", from)));
  EXPECT_EQ(s.out().find("#DEBUG", from), std::string::npos);
  EXPECT_TRUE(oracle.isLegal(bestMoveAfter(s.out(), from))) << moves;
}

TEST(Uci, PositionFenEveryMoveDoesNotClimbTheStack) {
  // A GUI that sends the whole game as FEN plus moves every move, without
  // "ucinewgame": a thousand times, with a half-move clock that would let
  // stale records below the FEN count as repetitions.
  const std::string fen = "r1bqkbnr/pppppppp/2n5/8/8/2N5/PPPPPPPP/R1BQKBNR w KQkq - 20 3";
  EngineSession s;
  std::string batch;
  for (int i = 0; i < 1000; i++) batch += "position fen " + fen + " moves g1f3 g8f6 f3g1 f6g8\n";
  s.proc().send(batch);
  ASSERT_TRUE(s.sync(30000));
  size_t from = s.mark();
  s.send("go depth 3");
  ASSERT_TRUE(s.waitFor("bestmove ", from));
  ASSERT_TRUE(s.waitFor("\n", s.out().find("bestmove ", from)));
  EXPECT_EQ(s.out().find("#DEBUG", from), std::string::npos);
  EXPECT_EQ(s.out().find("{Draw by repetition}", from), std::string::npos);
  MoveOracle oracle;
  ASSERT_TRUE(oracle.set(fen, "g1f3 g8f6 f3g1 f6g8"));
  EXPECT_TRUE(oracle.isLegal(bestMoveAfter(s.out(), from)));
  s.send("quit");
  EXPECT_EQ(s.proc().waitExit(), 0);
}

TEST(Uci, RefusedPositionsKeepThePreviousGame) {
  const char* bad[] = {
      "position fen garbage",
      "position fen 8/8/8/8/8/8/8/8 w - - 0 1",
      "position startpos moves e2e4 e2e4",
      "position startpos moves d1e1",
      "position startpos moves e2e4 zz99",
      "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",
  };
  for (const char* line : bad) {
    EngineSession s;
    s.send("position startpos moves e2e4 c7c5");
    size_t from = s.mark();
    s.send(line);
    ASSERT_TRUE(s.sync());
    EXPECT_NE(s.out().find("#DEBUG: BAD FEN|MOVES!\n", from), std::string::npos) << line;
    from = s.mark();
    s.send("go depth 2");
    ASSERT_TRUE(s.waitFor("bestmove ", from));
    ASSERT_TRUE(s.waitFor("\n", s.out().find("bestmove ", from)));
    MoveOracle oracle;
    ASSERT_TRUE(oracle.set(START_FEN, "e2e4 c7c5"));
    EXPECT_TRUE(oracle.isLegal(bestMoveAfter(s.out(), from))) << line;
  }
}

TEST(Uci, PositionForms) {
  struct Case {
    const char* line;
    const char* fen;
    const char* moves;
  } cases[] = {
      {"position startpos", START_FEN, ""},
      {"position", START_FEN, ""},
      {"position anything", START_FEN, ""},
      {"position startpos moves", START_FEN, ""},
      {"position startpos moves e2e4 e7e5", START_FEN, "e2e4 e7e5"},
      {"position fen 4k3/8/8/8/8/8/4P3/4K3 b - - 0 1 moves e8d7", "4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", "e8d7"},
      {"position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", ""},
  };
  for (const Case& c : cases) {
    EngineSession s;
    s.send("position startpos moves d2d4");
    size_t from = s.mark();
    s.send(c.line);
    s.send("go depth 2");
    ASSERT_TRUE(s.waitFor("bestmove ", from)) << c.line;
    ASSERT_TRUE(s.waitFor("\n", s.out().find("bestmove ", from)));
    EXPECT_EQ(s.out().find("#DEBUG", from), std::string::npos) << c.line;
    MoveOracle oracle;
    ASSERT_TRUE(oracle.set(c.fen, c.moves));
    EXPECT_TRUE(oracle.isLegal(bestMoveAfter(s.out(), from))) << c.line;
  }
}

TEST(Uci, ShortPositionLinesNeverReadPastTheirEnd) {
  EngineSession s;
  for (const char* line : {"position fen", "position fen ", "position fe", "position startpos m", "position f",
                           "position fen moves", "position fen 8/8 moves e2e4"})
    s.send(line);
  ASSERT_TRUE(s.sync());
  size_t from = s.mark();
  s.send("position startpos");
  s.send("go depth 2");
  ASSERT_TRUE(s.waitFor("bestmove ", from));
}

TEST(Uci, GarbageNeverCorruptsTheGame) {
  EngineSession s;
  s.send("position startpos moves e2e4");
  size_t from = s.mark();
  s.send(std::string(100000, 'x'));
  s.send(std::string(5000, 'y') + "quit");  // one line: it does not quit
  s.send("\x01\x02\xff\xfe binary");
  s.proc().send(std::string("abc\0def\n", 8));
  s.send("");
  s.send("\r");
  s.send("position startpos moves e2e4 " + std::string(20000, 'e'));
  ASSERT_TRUE(s.sync());
  EXPECT_EQ(s.out().substr(from), "#DEBUG: BAD FEN|MOVES!\nreadyok\n");
  from = s.mark();
  s.send("go depth 2");
  ASSERT_TRUE(s.waitFor("bestmove ", from));
  ASSERT_TRUE(s.waitFor("\n", s.out().find("bestmove ", from)));
  MoveOracle oracle;
  ASSERT_TRUE(oracle.set(START_FEN, "e2e4"));
  EXPECT_TRUE(oracle.isLegal(bestMoveAfter(s.out(), from)));
  s.send("quit");
  EXPECT_EQ(s.proc().waitExit(), 0);
}

TEST(Uci, ClockWordsOfOneGoDoNotLeakIntoTheNext) {
  EngineSession s;
  size_t from = s.mark();
  // "movestogo 1" spends the whole (short) clock on this move.
  s.send("go wtime 1500 btime 1500 winc 0 binc 0 movestogo 1");
  ASSERT_TRUE(s.waitFor("bestmove ", from, 10000));
  // Sixty seconds and no moves-to-go: about two seconds for this move. A
  // leaked "movestogo 1" would spend all sixty.
  from = s.mark();
  auto start = Clock::now();
  s.send("go wtime 60000 btime 60000 winc 100 binc 100");
  ASSERT_TRUE(s.waitFor("bestmove ", from, 15000));
  EXPECT_LT(msSince(start), 6000);
}

TEST(Uci, MovetimeBoundsTheSearch) {
  EngineSession s;
  size_t from = s.mark();
  auto start = Clock::now();
  s.send("go movetime 500");
  ASSERT_TRUE(s.waitFor("bestmove ", from, 10000));
  long long ms = msSince(start);
  EXPECT_GE(ms, 400);
  EXPECT_LT(ms, 2000);
}

TEST(Uci, InfiniteRunsUntilStop) {
  EngineSession s;
  size_t from = s.mark();
  s.send("go infinite");
  ASSERT_TRUE(s.waitFor("Command: infinite\n", from));
  EXPECT_FALSE(s.waitFor("bestmove", from, 1000));
  auto stopAt = Clock::now();
  s.send("stop");
  ASSERT_TRUE(s.waitFor("bestmove ", from, 5000));
  EXPECT_LT(msSince(stopAt), 500);
}

TEST(Uci, StopEndsTimedAndDepthSearches) {
  for (const char* go : {"go wtime 600000 btime 600000", "go depth 60", "go movetime 60000"}) {
    EngineSession s;
    size_t from = s.mark();
    s.send(go);
    sleepMs(300);
    auto stopAt = Clock::now();
    s.send("stop");
    ASSERT_TRUE(s.waitFor("bestmove ", from, 5000)) << go;
    EXPECT_LT(msSince(stopAt), 500) << go;
  }
}

TEST(UciThreads, StopRightBehindGoStillStops) {
  for (const char* go : {"go infinite", "go ponder", "go depth 60"}) {
    EngineSession s;
    size_t from = s.mark();
    auto start = Clock::now();
    s.proc().send(std::string(go) + "\nstop\n");
    ASSERT_TRUE(s.waitFor("bestmove ", from, 5000)) << go;
    EXPECT_LT(msSince(start), 1000) << go;
  }
}

TEST(UciThreads, PonderhitTurnsPonderIntoATimedSearch) {
  EngineSession s;
  s.send("position startpos moves e2e4");
  ASSERT_TRUE(s.sync());  // "isready" allows a ponder move in the answer
  size_t from = s.mark();
  s.send("go ponder wtime 20000 btime 20000");
  EXPECT_FALSE(s.waitFor("bestmove", from, 800));
  auto hit = Clock::now();
  s.send("ponderhit");
  ASSERT_TRUE(s.waitFor("bestmove ", from, 10000));
  EXPECT_LT(msSince(hit), 3000);
  EXPECT_EQ(count(s.out(), "bestmove", from), 1);
}

TEST(Uci, PonderEndedByStop) {
  EngineSession s;
  size_t from = s.mark();
  s.send("go ponder wtime 20000 btime 20000");
  EXPECT_FALSE(s.waitFor("bestmove", from, 500));
  auto stopAt = Clock::now();
  s.send("stop");
  ASSERT_TRUE(s.waitFor("bestmove ", from, 5000));
  EXPECT_LT(msSince(stopAt), 500);
}

TEST(UciThreads, IsreadyDuringPonderIsAnsweredAtOnce) {
  EngineSession s;
  size_t from = s.mark();
  s.send("go ponder wtime 20000 btime 20000");
  sleepMs(200);
  size_t readyFrom = s.mark();
  s.send("isready");
  ASSERT_TRUE(s.waitFor("readyok\n", readyFrom, 500));
  EXPECT_EQ(s.out().find("bestmove", from), std::string::npos);
  s.send("stop");
  ASSERT_TRUE(s.waitFor("bestmove ", from, 5000));
}

TEST(Uci, PonderInfiniteStartsOneMonitor) {
  EngineSession s;
  size_t from = s.mark();
  s.send("go ponder infinite ponder");
  EXPECT_FALSE(s.waitFor("bestmove", from, 500));
  s.send("stop");
  ASSERT_TRUE(s.waitFor("bestmove ", from, 5000));
  // The next command is read by the main loop, not by a second monitor.
  ASSERT_TRUE(s.sync());
  EXPECT_EQ(count(s.out(), "bestmove", from), 1);
}

// The ponder move is withdrawn when the opponent has less than 12 s left,
// whether "ponderhit" comes while the search runs or after it has ended.
// Black to move after 1.e4: "wtime" is the opponent's clock.
TEST(UciThreads, PonderhitWithdrawsThePonderMoveOnAShortClock) {
  struct Case {
    int wtime;
    bool late;  // ponderhit after the search has ended
    bool ponderMove;
  } cases[] = {
      {1000, true, false},
      {11990, true, false},
      {12000, true, true},
      {100000, true, true},
      {1000, false, false},
      {100000, false, true},
  };
  for (const Case& c : cases) {
    std::string go = "go ponder depth 3 wtime " + std::to_string(c.wtime) + " btime 100000";
    SCOPED_TRACE(go + (c.late ? ", late ponderhit" : ", early ponderhit"));
    EngineSession s;
    s.send("position startpos moves e2e4");
    ASSERT_TRUE(s.sync());  // "isready" allows a ponder move
    size_t from = s.mark();
    if (c.late) {
      s.send(go);
      ASSERT_TRUE(s.waitFor("info depth  3", from));
      sleepMs(200);  // the search ends right after its last info line
      s.send("ponderhit");
    } else {
      s.proc().send(go + "\nponderhit\n");
    }
    ASSERT_TRUE(s.waitFor("bestmove ", from));
    ASSERT_TRUE(s.waitFor("\n", s.out().find("bestmove ", from)));
    std::string line = s.lineWith("bestmove ", from);
    if (c.ponderMove)
      EXPECT_EQ(line.rfind("bestmove g8f6 ponder ", 0), 0u) << line;
    else
      EXPECT_EQ(line, "bestmove g8f6");
  }
}

TEST(UciThreads, PonderhitAfterTheSearchEndedStartsNoTimer) {
  EngineSession s;
  size_t from = s.mark();
  // The ponder search ends at depth 2 and then waits.
  s.send("go ponder depth 2 wtime 1000 btime 20000");
  ASSERT_TRUE(s.waitFor("info depth  2", from, 5000));
  sleepMs(200);
  s.send("ponderhit");
  ASSERT_TRUE(s.waitFor("bestmove ", from, 2000));
  // A timer left over from the ponderhit would stop this search.
  from = s.mark();
  s.send("go infinite");
  EXPECT_FALSE(s.waitFor("bestmove", from, 1500));
  s.send("stop");
  EXPECT_TRUE(s.waitFor("bestmove ", from, 5000));
}

// Lines sent during a search wait for its answer and keep their order. An
// "isready" behind them is answered in its turn, after their answers, so
// that a script can use it as a barrier; with nothing waiting ahead of it,
// it is answered at once.
TEST(UciThreads, IsreadyDuringASearchKeepsItsPlaceInLine) {
  struct Case {
    const char* go;
    bool linesAhead;  // a position and a "go" wait ahead of the "isready"
  } cases[] = {
      {"go infinite", false},
      {"go infinite", true},
      {"go movetime 1500", false},
      {"go movetime 1000", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.go) + (c.linesAhead ? ", lines ahead" : ", nothing ahead"));
    EngineSession s;
    size_t from = s.mark();
    s.send(c.go);
    ASSERT_TRUE(s.waitFor("info depth  1", from));
    if (c.linesAhead) {
      s.send("position startpos moves e2e4");
      s.send("go depth 3");
    }
    s.send("isready");
    bool infinite = std::string(c.go) == "go infinite";
    if (infinite) {
      if (c.linesAhead) {
        EXPECT_FALSE(s.waitFor("readyok", from, 300));
      } else {
        ASSERT_TRUE(s.waitFor("readyok\n", from));
      }
      s.send("stop");
    }
    ASSERT_TRUE(s.waitFor("readyok\n", from));
    ASSERT_TRUE(s.waitFor("bestmove ", from));
    size_t first = s.out().find("bestmove ", from);
    size_t ready = s.out().find("readyok\n", from);
    if (!c.linesAhead) {
      EXPECT_LT(ready, first) << s.out().substr(from);
      ASSERT_TRUE(s.sync());
      EXPECT_EQ(count(s.out(), "bestmove ", from), 1);
      continue;
    }
    ASSERT_TRUE(s.waitFor("bestmove ", first + 1));
    size_t second = s.out().find("bestmove ", first + 1);
    EXPECT_LT(second, ready) << s.out().substr(from);
    EXPECT_EQ(count(s.out(), "readyok", from), 1);
    MoveOracle oracle;
    ASSERT_TRUE(oracle.set(START_FEN, "e2e4"));
    EXPECT_TRUE(oracle.isLegal(bestMoveAfter(s.out(), second)));
  }
}

TEST(UciThreads, StopQueuedBehindAGoReachesIt) {
  // Piped input: the stop behind the second "go" ends that search too, so
  // nothing waits for ever.
  for (const char* first : {"go depth 3", "go infinite", "go ponder"}) {
    EngineSession s;
    size_t from = s.mark();
    s.proc().send(std::string(first) + "\nposition startpos moves e2e4\ngo infinite\nstop\n");
    ASSERT_TRUE(s.waitFor("bestmove ", from, 5000)) << first;
    size_t second = s.out().find("bestmove ", from) + 1;
    ASSERT_TRUE(s.waitFor("bestmove ", second, 5000)) << first;
    ASSERT_TRUE(s.waitFor("\n", s.out().find("bestmove ", second)));
    MoveOracle oracle;
    ASSERT_TRUE(oracle.set(START_FEN, "e2e4"));
    EXPECT_TRUE(oracle.isLegal(bestMoveAfter(s.out(), second))) << first;
  }
}

// Scripts piped in at once (in chunks, a pause apart, where a row needs
// time to pass): every line before the quit (or the end of input) is
// answered in order, each "go" with its "bestmove" and each "isready" with
// "readyok"; nothing behind the quit is handled; the program ends with
// status 0. A timed or depth search runs to its own limit even with the quit
// queued behind it. A quit ends at once a search without a limit of its own
// (only its default allotment of minutes would end it) or an infinite or
// ponder search, and then the lines queued before the quit still get their
// answers, an unlimited "go" among them at once.
TEST(UciThreads, PipedScriptsAnswerEveryLineBeforeTheQuitInOrder) {
  struct Script {
    const char* name;
    std::vector<std::string> chunks;
    // Per "go" before the quit, in order: N, searched to depth N; 0, searched
    // (at least one iteration); -1, answered, searched or not.
    std::vector<int> depths;
    int withinMs = 0;  // the whole run, when above 0
    int pauseMs = 0;   // between chunks
  };
  // The rows written as positions and searches, each search to `depth`.
  auto searches = [](const char* name, const std::vector<std::pair<std::string, std::string>>& moveAndGo, int depth,
                     bool isready, bool quit, int withinMs = 0) {
    std::string text;
    for (const auto& [moves, go] : moveAndGo) text += "position startpos moves " + moves + "\n" + go + "\n";
    if (isready) text += "isready\n";
    if (quit) text += "quit\n";
    return Script{name, {text}, std::vector<int>(moveAndGo.size(), depth), withinMs};
  };
  std::vector<std::pair<std::string, std::string>> batch;
  const char* openings[] = {"", "e2e4", "d2d4 g8f6", "e2e4 c7c5 g1f3"};
  for (int i = 0; i < 1000; i++) batch.push_back({openings[i % 4], "go depth 2"});
  const Script scripts[] = {
      searches("a search and quit", {{"", "go depth 7"}}, 7, false, true),
      searches("a search and end of input", {{"e2e4", "go depth 7"}}, 7, false, false),
      searches("a timed search and quit", {{"e2e4 e7e5", "go wtime 20000 btime 20000"}}, 0, false, true),
      searches("a hit ponder search and quit", {{"d2d4", "go ponder depth 5 wtime 100000 btime 100000\nponderhit"}},
               5, false, true),
      searches("searches, isready and quit",
               {{"", "go depth 5"}, {"e2e4", "go depth 5"}, {"e2e4 e7e5", "go depth 5"}}, 5, true, true),
      searches("a batch and end of input", batch, 2, false, false),
      searches("go nodes and quit", {{"", "go nodes 1000"}}, -1, false, true, 5000),
      searches("a bare go and end of input", {{"e2e4", "go"}}, -1, false, false, 5000),
      searches("go depth 1 and quit", {{"", "go depth 1"}}, -1, false, true, 5000),
      searches("a misspelt go word and end of input", {{"d2d4", "go movetme 1000"}}, -1, false, false, 5000),
      searches("go mate and quit", {{"e2e4 e7e5", "go mate 3"}}, -1, false, true, 5000),
      searches("only the other side's clock and quit", {{"", "go btime 1000 binc 100"}}, -1, false, true, 5000),
      searches("a search without a limit behind a timed one, and quit",
               {{"", "go movetime 300"}, {"e2e4", "go searchmoves e7e5"}}, -1, false, true, 5000),
      {"a search without a limit, a depth search and isready before the quit",
       {"position startpos moves e2e4\ngo\ngo depth 3\nisready\nquit\n"},
       {-1, 3},
       5000},
      {"an infinite search stopped, then a depth search before the quit",
       {"position startpos\ngo infinite\n", "stop\ngo depth 3\nquit\n"},
       {0, 3},
       6000,
       1000},
      {"go nodes, a position and a depth search before the end of input",
       {"position startpos\ngo nodes 5\nposition startpos moves d2d4\ngo depth 2\n"},
       {-1, 2},
       5000},
      {"an infinite search, then a timed one before the quit",
       {"position startpos\ngo infinite\ngo movetime 300\nquit\n"},
       {-1, 0},
       5000},
      {"a ponder search and isready queued before the quit",
       {"position startpos\ngo depth 3\nposition startpos moves e2e4\ngo ponder wtime 60000 btime 60000\nisready\nquit\n"},
       {3, -1},
       5000},
      {"nothing behind the quit is handled",
       {"position startpos\ngo\nquit\nisready\nposition startpos moves e2e4\ngo depth 3\n"},
       {-1},
       5000},
  };
  std::string dir = makeTempDir();
  writeFile(dir + "/tarvelion.ini", smallIni(1));
  auto check = [&dir](const Script& script) {
    // The answers the script asks for, in order: 'b' for a bestmove, 'r' for
    // a readyok; lines behind the first quit ask for nothing.
    std::string expected;
    std::vector<std::string> lines;
    for (const std::string& chunk : script.chunks) {
      std::istringstream in(chunk);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    for (const std::string& line : lines) {
      if (line[0] == 'q') break;
      if (line.rfind("go", 0) == 0) expected += 'b';
      if (line.rfind("isready", 0) == 0) expected += 'r';
    }
    ASSERT_EQ(std::count(expected.begin(), expected.end(), 'b'), (long)script.depths.size());

    EngineProcess engine(dir);
    const auto start = std::chrono::steady_clock::now();
    engine.send("uci\n");
    for (size_t i = 0; i < script.chunks.size(); i++) {
      if (i > 0) sleepMs(script.pauseMs);
      engine.send(script.chunks[i]);
    }
    engine.closeInput();
    const int status = engine.waitExit(60000);
    const long long ms = msSince(start);
    if (script.withinMs > 0) {
      EXPECT_LT(ms, script.withinMs);
    }
    EXPECT_EQ(status, 0);
    const std::string& out = engine.output();
    EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
    EXPECT_EQ(out.find("runtime error"), std::string::npos) << out;
    size_t from = out.find("uciok\n");
    ASSERT_NE(from, std::string::npos) << out;
    std::string got;
    std::istringstream outLines(out.substr(from));
    for (std::string line; std::getline(outLines, line);) {
      if (line.rfind("bestmove ", 0) == 0) got += 'b';
      if (line == "readyok") got += 'r';
    }
    ASSERT_EQ(got, expected) << out.substr(from, 3000);

    // Each answer searched as asked and legal in the game as the engine
    // keeps it: a position line sets it up, each answer plays its move.
    std::vector<Answer> answers = answersIn(out.substr(from));
    MoveOracle oracle;
    std::string moves;
    size_t next = 0;
    for (const std::string& line : lines) {
      if (line[0] == 'q') break;
      if (line.rfind("position startpos", 0) == 0) {
        const size_t at = line.find(" moves ");
        moves = at == std::string::npos ? "" : line.substr(at + 7);
      } else if (line.rfind("go", 0) == 0) {
        const Answer& a = answers[next];
        if (script.depths[next] >= 0) {
          ASSERT_TRUE(searchedTo(a, script.depths[next])) << "answer " << next;
        }
        ASSERT_TRUE(oracle.set(START_FEN, moves));
        ASSERT_TRUE(oracle.isLegal(a.bestmove)) << "answer " << next << ": " << a.bestmove << " after " << moves;
        moves += (moves.empty() ? "" : " ") + a.bestmove;
        next++;
      }
    }
  };
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.name);
    check(script);
  }
  removeTree(dir);
}

TEST(UciThreads, QuitDuringInfiniteAnswersThenExits) {
  EngineSession s;
  size_t from = s.mark();
  s.send("go infinite");
  ASSERT_TRUE(s.waitFor("Command: infinite", from));
  s.send("quit");
  ASSERT_TRUE(s.waitFor("bestmove ", from, 5000));
  EXPECT_EQ(s.proc().waitExit(5000), 0);
}

// Those searches never end by themselves; a timed one runs to its end first
// (PipedScriptsAnswerEveryGoInOrder).
TEST(Uci, EndOfInputDuringPonderOrInfiniteAnswersThenExits) {
  for (const char* go : {"go infinite", "go ponder"}) {
    EngineSession s;
    size_t from = s.mark();
    s.send(go);
    sleepMs(200);
    s.proc().closeInput();
    ASSERT_TRUE(s.waitFor("bestmove ", from, 5000)) << go;
    EXPECT_EQ(s.proc().waitExit(5000), 0) << go;
  }
}

TEST(Uci, EndOfInputWhenIdleExits) {
  EngineSession s;
  s.proc().closeInput();
  EXPECT_EQ(s.proc().waitExit(5000), 0);
}

TEST(Uci, UcinewgameStartsAFreshGame) {
  EngineSession s;
  s.send("position startpos moves e2e4");
  s.send("ucinewgame");
  size_t from = s.mark();
  s.send("go depth 2");
  ASSERT_TRUE(s.waitFor("bestmove ", from));
  ASSERT_TRUE(s.waitFor("\n", s.out().find("bestmove ", from)));
  MoveOracle oracle;
  ASSERT_TRUE(oracle.set(START_FEN));
  EXPECT_TRUE(oracle.isLegal(bestMoveAfter(s.out(), from)));
}

TEST(Uci, BookMoveSkipsTheSearch) {
  std::string book = readWholeFile(testDataDir() + "/polyglot/book.bin");
  if (book.empty()) GTEST_SKIP() << "no polyglot/book.bin under " << testDataDir();
  EngineSession s("uci", smallIni(1, "my.bin"), {{"my.bin", book}});
  size_t from = s.mark();
  s.send("go wtime 60000 btime 60000");
  ASSERT_TRUE(s.waitFor("bestmove ", from));
  ASSERT_TRUE(s.waitFor("\n", s.out().find("bestmove ", from)));
  // The first entry of the position in file order, and no search.
  EXPECT_EQ(s.out().substr(from), "bestmove e2e4\n");
  // A ponder search answers with the book too, after "ponderhit".
  from = s.mark();
  s.send("position startpos moves e2e4");
  s.send("go ponder wtime 60000 btime 60000");
  EXPECT_FALSE(s.waitFor("bestmove", from, 300));
  s.send("ponderhit");
  ASSERT_TRUE(s.waitFor("bestmove ", from, 1000));
  EXPECT_EQ(s.out().find("info", from), std::string::npos);
  MoveOracle oracle;
  ASSERT_TRUE(oracle.set(START_FEN, "e2e4"));
  EXPECT_TRUE(oracle.isLegal(bestMoveAfter(s.out(), from)));
}

TEST(Uci, MissingBookFileSwitchesTheBookOff) {
  EngineSession s("uci", smallIni(1, "absent.bin"));
  size_t from = s.mark();
  s.send("go depth 2");
  ASSERT_TRUE(s.waitFor("bestmove ", from));
  EXPECT_NE(s.out().find("info depth  2", from), std::string::npos);
}

// The engine against itself with GUI-style clocks: every move legal, no loss
// on time, and the game ends with a result line.
TEST(Uci, SelfPlaySlow) {
  EngineSession s("uci", smallIni(2));
  MoveOracle oracle;
  std::string moves;
  long long clock[2] = {8000, 8000};
  const int inc = 80;
  bool ended = false;
  for (int ply = 0; ply < 600 && !ended; ply++) {
    int side = ply % 2;
    size_t from = s.mark();
    s.send("position startpos moves " + moves);
    auto start = Clock::now();
    s.send("go wtime " + std::to_string(clock[0]) + " btime " + std::to_string(clock[1]) + " winc " +
           std::to_string(inc) + " binc " + std::to_string(inc));
    ASSERT_TRUE(s.waitFor("bestmove ", from, 30000)) << moves;
    ASSERT_TRUE(s.waitFor("\n", s.out().find("bestmove ", from)));
    clock[side] -= msSince(start);
    ASSERT_GT(clock[side], 0) << "lost on time at ply " << ply;
    clock[side] += inc;
    std::string move = bestMoveAfter(s.out(), from);
    ASSERT_TRUE(oracle.set(START_FEN, moves));
    ASSERT_TRUE(oracle.isLegal(move)) << move << " after " << moves;
    moves += move + " ";
    ASSERT_TRUE(s.sync());  // any game-end line is printed by now
    for (const char* end : {"1-0 {", "0-1 {", "1/2-1/2 {"})
      if (s.out().find(end, from) != std::string::npos) ended = true;
  }
  EXPECT_TRUE(ended) << moves;
  std::cout << "self-play game of " << std::count(moves.begin(), moves.end(), ' ') << " plies: "
            << s.lineWith("-", s.out().rfind("bestmove")) << "\n";
}

}  // namespace
