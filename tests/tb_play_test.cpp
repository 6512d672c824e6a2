// Games through the real program with tablebases on: the engine plays the
// winning side over UCI, a referee in the test process answers with the
// tables' longest resistance. The engine mates within the 50-move rule,
// never throws a win away, reports tablebase hits, and plays on when DTZ
// files are missing or damaged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/legality.h"
#include "board/movegen.h"
#include "search/thread.h"
#include "tablebase/dtz.h"
#include "tablebase/rootprobe.h"
#include "tablebase/wdl.h"
#include "tests/engine_session.h"
#include "tests/process.h"
#include "tests/tb_support.h"
#include "tests/uci_oracle.h"

namespace {

// The game in the test process: a start FEN and the moves played since.
class Referee {
 public:
  explicit Referee(const std::string& fen) : fen_(fen) { EXPECT_TRUE(set()) << fen; }
  Position* pos() { return board_.thread().currentPosition; }
  const std::string& moves() const { return moves_; }
  std::string positionCommand() const { return "position fen " + fen_ + (moves_.empty() ? "" : " moves" + moves_); }
  bool isLegal(const std::string& text) {
    const Move m = textToMove(pos(), text.c_str());
    MoveEntry list[MAX_MOVES];
    MoveEntry* end = genLegalMoves(pos(), list);
    for (MoveEntry* e = list; e < end; e++)
      if (e->move == m) return true;
    return false;
  }
  bool play(const std::string& text) {
    moves_ += " " + text;
    return set();
  }
  bool mated() {
    MoveEntry list[MAX_MOVES];
    return kingAttackers(pos()) && genLegalMoves(pos(), list) == list;
  }
  // The defender's reply: the move the root probe scores lowest (the
  // longest resistance), or the first legal move when the tables cannot
  // answer.
  std::string defend() {
    MoveEntry list[MAX_MOVES];
    MoveEntry* end = genLegalMoves(pos(), list);
    EXPECT_NE(end, list);
    if (end == list) return "";
    i16 score;
    MoveEntry* keptEnd = end;
    MoveEntry chosen = list[0];
    if (egtbRootProbe(pos(), list, &score, &keptEnd))
      for (MoveEntry* e = list; e < keptEnd; e++)
        if (e->score < chosen.score || e == list) chosen = *e;
    char text[8];
    moveToText(text, chosen.move, (int)pos()->side);
    return text;
  }

 private:
  bool set() {
    board_.thread().currentPosition = board_.thread().positionStack;
    return setBoardFromFen(&board_.thread(), fen_.c_str(), moves_.empty() ? nullptr : moves_.c_str() + 1) == 1;
  }
  ProbeBoard board_;
  std::string fen_;
  std::string moves_;
};

// The engine's move for the referee's position, or "" on a timeout.
std::string engineMove(EngineSession& s, Referee& r, const std::string& go) {
  const size_t from = s.mark();
  s.send(r.positionCommand());
  s.send(go);
  if (!s.waitFor("bestmove ", from, 30000) || !s.waitFor("\n", s.out().find("bestmove ", from))) return "";
  return bestMoveAfter(s.out(), from);
}

// Random positions of a material with the stronger side (written first) to
// move and winning.
std::vector<std::string> winningStarts(const std::string& name, int count, u64 seed) {
  std::mt19937_64 rng(seed);
  std::vector<std::string> fens;
  ProbeBoard board;
  while ((int)fens.size() < count) {
    Placement p = randomPlacement(name, rng() & 1, rng);
    const bool whiteStrong = p.board.find(name[1]) != std::string::npos;
    p.side = whiteStrong ? WHITE : BLACK;
    const std::string fen = placementFen(p);
    Position* pos = board.load(fen);
    int success;
    if (pos && egtbProbeWdl(pos, &success) == 2 && success) fens.push_back(fen);
  }
  return fens;
}

struct GameResult {
  bool mated = false;
  int engineMoves = 0;
  std::string failure;  // what went wrong, or ""
};

// The engine plays from fen against the referee until mate or maxMoves of
// its own. After each engine move the defender must still be lost.
GameResult playOut(EngineSession& s, const std::string& fen, const std::string& go, int maxMoves) {
  GameResult g;
  Referee r(fen);
  s.send("ucinewgame");
  for (; g.engineMoves < maxMoves; g.engineMoves++) {
    const std::string move = engineMove(s, r, go);
    if (move.empty() || !r.isLegal(move)) {
      g.failure = "engine move '" + move + "' after" + r.moves();
      return g;
    }
    r.play(move);
    if (r.mated()) {
      g.mated = true;
      g.engineMoves++;
      return g;
    }
    int success;
    const int wdl = egtbProbeWdl(r.pos(), &success);
    const int dtz = egtbProbeDtz(r.pos(), &success);
    if (success && (wdl != -2 || r.pos()->halfMoves - dtz > 100)) {
      g.failure = "the win slipped after" + r.moves() + " (wdl " + std::to_string(wdl) + ", dtz " +
                  std::to_string(dtz) + ", clock " + std::to_string(r.pos()->halfMoves) + ")";
      return g;
    }
    r.play(r.defend());
  }
  g.failure = "no mate after" + r.moves();
  return g;
}

}  // namespace

// From 50 random KQvK and KRvK positions the engine mates within 50 moves
// against the longest resistance.
TEST(TbPlay, MatesWithinFiftyMoves) {
  REQUIRE_REAL_TABLES();
  initTables(syzygyDir());
  EngineSession s("uci", syzygyIni(syzygyDir()));
  ASSERT_TRUE(s.ready()) << s.out();
  std::vector<std::string> starts = winningStarts("KQvK", 25, 41);
  for (const std::string& f : winningStarts("KRvK", 25, 42)) starts.push_back(f);
  for (const std::string& fen : starts) {
    const GameResult g = playOut(s, fen, "go depth 2", 50);
    EXPECT_TRUE(g.mated) << fen << ": " << g.failure;
    EXPECT_LE(g.engineMoves, 50) << fen;
  }
}

// A game from a 5-piece position: the engine keeps the win to the end and
// reports tablebase hits.
TEST(TbPlay, FivePieceGameKeepsTheWin) {
  REQUIRE_REAL_TABLES();
  initTables(syzygyDir());
  EngineSession s("uci", syzygyIni(syzygyDir(), 2));
  ASSERT_TRUE(s.ready()) << s.out();
  for (const char* fen : {"8/8/7K/r7/4P3/2R5/7k/8 w - - 0 1", "8/8/3k4/8/2r5/8/2Q1R3/3K4 w - - 0 1"}) {
    const size_t from = s.mark();
    const GameResult g = playOut(s, fen, "go depth 3", 100);
    EXPECT_TRUE(g.mated) << fen << ": " << g.failure;
    const std::string out = s.out().substr(from);
    EXPECT_NE(out.find(" tbhits 1"), std::string::npos) << out.substr(0, 2000);
  }
}

// Installations with the WDL files only: the root probe fails, the message
// comes once, the search plays on with the WDL probes in its tree.
TEST(TbPlay, WinDrawLossFilesAlone) {
  REQUIRE_REAL_TABLES();
  initTables(syzygyDir());
  const std::string dir = makeTempDir();
  for (const char* name : {"KQvK", "KRvK"})
    writeFile(dir + "/" + name + ".rtbw", readWholeFile(syzygyDir() + "/" + name + ".rtbw"));
  EngineSession s("uci", syzygyIni(dir));
  ASSERT_TRUE(s.ready()) << s.out();
  EXPECT_NE(s.out().find("\nFound 2 tablebases.\n"), std::string::npos);
  const size_t from = s.mark();
  const GameResult g = playOut(s, "8/8/8/3k4/1Q3K2/8/8/8 w - - 0 1", "go depth 5", 30);
  EXPECT_TRUE(g.mated) << g.failure;
  const std::string message = "Could not open " + dir + "/KQvK.rtbz for reading.\n";
  const std::string out = s.out().substr(from);
  EXPECT_NE(out.find(message), std::string::npos) << out.substr(0, 2000);
  EXPECT_EQ(out.find(message), out.rfind(message)) << "the message comes once";
  removeTree(dir);
}

// Damaged DTZ files: "Corrupted table." once, the search goes on.
TEST(TbPlay, DamagedDtzFiles) {
  REQUIRE_REAL_TABLES();
  const std::string dir = makeTempDir();
  const std::string dtz = readWholeFile(syzygyDir() + "/KQvKR.rtbz");
  writeFile(dir + "/KQvKR.rtbw", readWholeFile(syzygyDir() + "/KQvKR.rtbw"));
  writeFile(dir + "/KQvKR.rtbz", dtz.substr(0, dtz.size() / 3));
  EngineSession s("uci", syzygyIni(dir));
  ASSERT_TRUE(s.ready()) << s.out();
  const size_t from = s.mark();
  for (int i = 0; i < 2; i++) {
    const size_t at = s.mark();
    s.send("position fen 8/8/8/1r2k3/8/Q5K1/8/8 w - - 0 1");
    s.send("go depth 4");
    ASSERT_TRUE(s.waitFor("bestmove", at, 30000)) << s.out().substr(at);
  }
  const std::string out = s.out().substr(from);
  EXPECT_NE(out.find("Corrupted table.\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Corrupted table."), out.rfind("Corrupted table."));
  size_t moves = 0;
  for (size_t at = out.find("bestmove "); at != std::string::npos; at = out.find("bestmove ", at + 1)) moves++;
  EXPECT_EQ(moves, 2u) << out;
  removeTree(dir);
}

// A root with one legal move: the probe scores it and the search returns it
// at once.
TEST(TbPlay, SingleLegalMove) {
  REQUIRE_REAL_TABLES();
  EngineSession s("uci", syzygyIni(syzygyDir()));
  ASSERT_TRUE(s.ready());
  const size_t from = s.mark();
  s.send("position fen 7k/8/6R1/8/8/5K2/8/8 b - - 0 1");
  s.send("go depth 20");
  ASSERT_TRUE(s.waitFor("bestmove", from, 20000));
  ASSERT_TRUE(s.sync());
  EXPECT_EQ(bestMoveAfter(s.out(), from), "h8h7");
  EXPECT_NE(s.out().find("tbhits 1 ", from), std::string::npos) << s.out().substr(from);
}
