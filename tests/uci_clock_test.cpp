// Short clocks over UCI, driven through the real program the way a GUI keeps
// the clocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>

#include "board/fen.h"
#include "tests/engine_session.h"
#include "tests/uci_oracle.h"

namespace {

using Clock = std::chrono::steady_clock;

int countOf(const std::string& text, const std::string& needle, size_t from) {
  int n = 0;
  for (size_t at = text.find(needle, from); at != std::string::npos; at = text.find(needle, at + 1)) n++;
  return n;
}

// The first move of the pv of the last info line at or after `from`.
std::string lastPvMove(const std::string& out, size_t from) {
  size_t at = out.rfind(" pv ");
  if (at == std::string::npos || at < from) return "";
  size_t begin = at + 4;
  return out.substr(begin, out.find_first_of(" \n", begin) - begin);
}

constexpr const char* PROMOTIONS_FEN = "8/PPPPPPPP/8/8/8/8/pppppppp/K6k w - - 0 1";

// Short clocks, answered in time. The first iteration is finished after the
// allotment has run out, and even after the hard deadline (the movetime, or
// the own clock less its safety margin, at least half of what is left) when
// that comes sooner than the first iteration's grace: every answer is the
// move of a completed iteration. In the promotion position the first
// iteration's quiescence search runs for seconds, so the deadline cuts it.
TEST(UciClock, ShortClocksAnswerWithinTheClock) {
  const struct {
    const char* fen;
    const char* moves;
    const char* go;
    int minIterations, maxIterations;
    int boundMs;  // generous: a crowded machine stalls a program
  } cases[] = {
      {START_FEN, "", "go wtime 10 btime 10", 1, 1, 1000},
      {START_FEN, "", "go wtime 5 btime 5", 1, 1, 1000},
      {START_FEN, "", "go wtime 0 btime 60000", 1, 1, 1000},
      {START_FEN, "", "go wtime 1 btime 1 winc 10 binc 10", 1, 1, 1000},
      {START_FEN, "", "go wtime 5 btime 60000 movestogo 1", 1, 1, 1000},
      {START_FEN, "e2e4", "go wtime 60000 btime 3 winc 0 binc 10", 1, 1, 1000},
      {START_FEN, "e2e4 e7e5 g1f3", "go wtime 60000 btime 4", 1, 1, 1000},
      // The other side's empty clock does not matter.
      {START_FEN, "e2e4", "go wtime 3 btime 60000 depth 3", 3, 3, 20000},
      {START_FEN, "", "go wtime 60000 btime 0 depth 3", 3, 3, 20000},
      {PROMOTIONS_FEN, "", "go movetime 100", 0, 1, 2000},
      {PROMOTIONS_FEN, "", "go wtime 300 btime 300 winc 10 binc 10", 0, 1, 2000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " moves " + c.moves + ": " + c.go);
    EngineSession s;
    ASSERT_TRUE(s.ready());
    s.send(std::string("position fen ") + c.fen + " moves " + c.moves);
    ASSERT_TRUE(s.sync());
    const size_t from = s.mark();
    const auto start = Clock::now();
    s.send(c.go);
    ASSERT_TRUE(s.waitFor("bestmove ", from, 30000));
    ASSERT_TRUE(s.waitFor("\n", s.out().find("bestmove ", from)));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    EXPECT_LT(ms, c.boundMs);
    const std::string move = bestMoveAfter(s.out(), from);
    const int iterations = countOf(s.out(), "info depth", from);
    EXPECT_GE(iterations, c.minIterations) << s.out().substr(from);
    EXPECT_LE(iterations, c.maxIterations) << s.out().substr(from);
    if (iterations > 0) {
      EXPECT_EQ(move, lastPvMove(s.out(), from)) << s.out().substr(from);
    }
    MoveOracle oracle;
    ASSERT_TRUE(oracle.set(c.fen, c.moves));
    EXPECT_TRUE(oracle.isLegal(move)) << move;
  }
}

// However little time a "go" gives, or a "stop" sent right behind it leaves,
// the move played is the one a search chose, never the last move generated:
// the first iteration always completes (it takes well under a millisecond
// here), with one worker or eight. Each position has one move that any
// search finds and that the move generator puts nowhere near last: a queen
// promotion with check (the generator's last move is the knight promotion),
// a queen taken for free (last: a pawn capture that loses the queen), a
// trapped queen's only escape (last: a pawn push that leaves it en prise),
// each once for White and once for Black. The bound on each answer is
// generous; what the answers cost is measured by make bench-clock.
TEST(UciClock, TinyLimitsPlayASearchedMoveThreads) {
  const struct {
    const char* fen;
    const char* searched;
  } positions[] = {
      {"8/5P2/8/8/8/k7/p7/4K3 w - - 0 1", "f7f8q"},
      {"4k3/P7/K7/8/8/8/5p2/8 b - - 0 1", "f2f1q"},
      {"4k3/8/1p6/2pq4/1P6/8/3R4/4K3 w - - 0 1", "d2d5"},
      {"4k3/3r4/8/1p6/2PQ4/1P6/8/4K3 b - - 0 1", "d7d4"},
      {"7k/8/8/8/8/3p4/PPn5/Q1K5 w - - 0 1", "a1b1"},
      {"q1k5/ppN5/3P4/8/8/8/8/7K b - - 0 1", "a8b8"},
  };
  // The own clock is given for the side to move; "%" stands for it.
  const char* limits[] = {"go movetime 0", "go movetime 1",     "go movetime 3",     "go % 0",
                          "go % 1",        "go % 4 winc 0 binc 0", "go infinite\nstop"};
  for (int threads : {1, 8}) {
    EngineSession s("uci", smallIni(threads));
    ASSERT_TRUE(s.ready());
    for (const auto& p : positions) {
      const bool white = std::string(p.fen).find(" w ") != std::string::npos;
      for (std::string go : limits) {
        const size_t own = go.find('%');
        if (own != std::string::npos)
          go.replace(own, 1, white ? "wtime" : "btime").append(white ? " btime 60000" : " wtime 60000");
        SCOPED_TRACE(std::to_string(threads) + " threads, " + p.fen + ": " + go);
        // A new game each time: a hash move left by an earlier search would
        // stand in for the search.
        s.send("ucinewgame");
        s.send(std::string("position fen ") + p.fen);
        ASSERT_TRUE(s.sync());
        const size_t from = s.mark();
        const auto start = Clock::now();
        s.proc().send(go + "\n");
        ASSERT_TRUE(s.waitFor("bestmove ", from, 10000));
        ASSERT_TRUE(s.waitFor("\n", s.out().find("bestmove ", from)));
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        EXPECT_EQ(bestMoveAfter(s.out(), from), p.searched) << s.out().substr(from);
        EXPECT_GE(countOf(s.out(), "info depth", from), 1) << s.out().substr(from);
        EXPECT_LT(ms, 1000);
      }
    }
  }
}

// A "go" sent right after "uciok" or "ucinewgame", with no "isready" first,
// keeps its movetime although the tables (eight threads at the default
// sizes, some 3 GB) are still being faulted in or have just been cleared: its
// clock runs from the reading of the line, and nothing the engine waits for
// holds the answer past it. Before, such answers took 118-462 ms. The bounds
// are generous; the test runs alone.
TEST(UciClock, FirstMovesWithoutIsreadyKeepTheirMovetimeSlowAlone) {
  std::vector<double> answers;
  for (int run = 0; run < 3; run++) {
    EngineSession s("uci", "[ENGINE]\nThread=8\n[BOOK]\nBook=0\n[TABLEBASE]\nSyzygy=0\n");
    ASSERT_TRUE(s.ready());
    for (const char* before : {"position startpos\n", "ucinewgame\nposition startpos moves e2e4\n"}) {
      SCOPED_TRACE(before);
      const size_t from = s.mark();
      s.proc().send(before);
      const auto start = Clock::now();
      s.proc().send("go movetime 100\n");
      ASSERT_TRUE(s.waitFor("bestmove ", from, 10000));
      ASSERT_TRUE(s.waitFor("\n", s.out().find("bestmove ", from)));
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      answers.push_back(ms);
      EXPECT_LT(ms, 250);
      MoveOracle oracle;
      ASSERT_TRUE(oracle.set(START_FEN, before[0] == 'u' ? "e2e4" : ""));
      EXPECT_TRUE(oracle.isLegal(bestMoveAfter(s.out(), from)));
    }
  }
  std::sort(answers.begin(), answers.end());
  const double median = answers[answers.size() / 2];
  EXPECT_LT(median, 120);
  std::cout << "go movetime 100 without isready, 8 threads: median " << median << " ms, slowest "
            << answers.back() << " ms\n";
}

// The engine against itself at bullet clocks, refereed as a GUI does it: the
// clock runs from writing "position" and "go" until the "bestmove" line has
// been read, the increment is added after the move, and a move read after the
// clock went below zero loses on time. Games are capped at 120 plies. The
// test runs alone: a crowded machine stalls a program for 100 ms and more.
TEST(UciClock, SelfPlayNeverLosesOnTimeSlowAlone) {
  const struct {
    int baseMs, incMs;
  } controls[] = {{500, 10}, {200, 10}};
  const char* openings[] = {"", "e2e4 c7c5 g1f3 d7d6", "d2d4 g8f6 c2c4 e7e6 b1c3 f8b4"};
  const int maxPlies = 120;

  EngineSession s("uci", smallIni(2));
  ASSERT_TRUE(s.ready());
  MoveOracle oracle;
  for (const auto& tc : controls) {
    double slowestMs = 0, lowestClockMs = tc.baseMs;
    int moves = 0;
    for (const char* opening : openings) {
      s.send("ucinewgame");
      ASSERT_TRUE(s.sync());
      std::string played = opening;
      const int openingPlies = (int)std::count(played.begin(), played.end(), ' ') + (played.empty() ? 0 : 1);
      double clockMs[2] = {(double)tc.baseMs, (double)tc.baseMs};
      for (int ply = 0; ply < maxPlies; ply++) {
        ASSERT_TRUE(oracle.set(START_FEN, played));
        if (oracle.legalCount() == 0) break;  // mate or stalemate
        const int side = (openingPlies + ply) % 2;
        const std::string go = "go wtime " + std::to_string((long long)clockMs[0]) + " btime " +
                               std::to_string((long long)clockMs[1]) + " winc " + std::to_string(tc.incMs) +
                               " binc " + std::to_string(tc.incMs);
        const size_t from = s.mark();
        const auto start = Clock::now();
        s.proc().send("position startpos moves " + played + "\n" + go + "\n");
        ASSERT_TRUE(s.waitFor("bestmove ", from, 5000)) << go;
        ASSERT_TRUE(s.waitFor("\n", s.out().find("bestmove ", from), 5000));
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        ASSERT_GE(clockMs[side] - ms, 0.0) << "lost on time: " << ms << " ms with " << clockMs[side]
                                           << " ms on the clock (" << tc.baseMs << "+" << tc.incMs
                                           << ", ply " << ply << " after '" << played << "')";
        clockMs[side] += tc.incMs - ms;
        slowestMs = std::max(slowestMs, ms);
        lowestClockMs = std::min(lowestClockMs, clockMs[side] - tc.incMs);
        moves++;
        const std::string move = bestMoveAfter(s.out(), from);
        ASSERT_TRUE(oracle.isLegal(move)) << move << " after " << played;
        played += (played.empty() ? "" : " ") + move;
      }
    }
    std::cout << tc.baseMs << "+" << tc.incMs << " ms: " << moves << " moves in " << std::size(openings)
              << " games, slowest answer " << slowestMs << " ms, least left on a clock " << lowestClockMs
              << " ms\n";
  }
}

}  // namespace
