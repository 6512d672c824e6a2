// The interactive console, driven over stdin/stdout of the real program.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine_session.h"
#include "tests/test_support.h"

namespace {

// The diagram "b" prints for the start position. Every board row and every border line is 36
// characters including its newline, and afterE2E4 relies on that to find squares by offset.
const std::string START_DIAGRAM =
    "\n\n"
    "  +---+---+---+---+---+---+---+---+\n"
    "8 | r | n | b | q | k | b | n | r |\n"
    "  +---+---+---+---+---+---+---+---+\n"
    "7 | p | p | p | p | p | p | p | p |\n"
    "  +---+---+---+---+---+---+---+---+\n"
    "6 |   |   |   |   |   |   |   |   |\n"
    "  +---+---+---+---+---+---+---+---+\n"
    "5 |   |   |   |   |   |   |   |   |\n"
    "  +---+---+---+---+---+---+---+---+\n"
    "4 |   |   |   |   |   |   |   |   |\n"
    "  +---+---+---+---+---+---+---+---+\n"
    "3 |   |   |   |   |   |   |   |   |\n"
    "  +---+---+---+---+---+---+---+---+\n"
    "2 | P | P | P | P | P | P | P | P |\n"
    "  +---+---+---+---+---+---+---+---+\n"
    "1 | R | N | B | Q | K | B | N | R |\n"
    "  +---+---+---+---+---+---+---+---+\n"
    "\n    A   B   C   D   E   F   G   H\n\n";

// The start diagram with the pawn moved from e2 to e4.
std::string afterE2E4() {
  // Edits two characters of a copy in place. The find lands on the rank-2 label, +2 reaches the
  // first bar, each file is 4 characters wide so +16 moves from the a column to the e column, and
  // +2 reaches the piece letter. So e2 is 20 characters past the label, and going back two rank
  // lines (144 characters) lands on e4.
  std::string d = START_DIAGRAM;
  // One board row plus one border line, 36 characters each.
  const size_t rankLine = 36 * 2;  // distance between two rank lines
  size_t e2 = START_DIAGRAM.find("2 | P") + 2 + 4 * 4 + 2;
  d[e2] = ' ';
  d[e2 - 2 * rankLine] = 'P';
  return d;
}

// Console "getboard" leaves out the halfmove and fullmove counters and ends with a space before
// the newline.
const std::string START_FEN_OUT = "FEN: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - \n";

// Each test gets a fresh console session in its own directory. run returns the text printed after
// the line up to the next prompt, or "<timeout>" followed by the partial text.
class Console : public ::testing::Test {
 protected:
  Console() : s_("console") {}
  std::string run(const std::string& line, int timeoutMs = 10000) { return s_.command(line, timeoutMs); }
  EngineSession s_;
};

// Runs the program to its exit with the whole input piped at once rather than through a session,
// so the banner, the table allocations and the greeting are checked in full. Quit prints nothing
// after the last prompt.
TEST(ConsoleEntry, GreetingAndPrompt) {
  std::string dir = makeTempDir();
  writeFile(dir + "/tarvelion.ini", smallIni(1));
  ProcessResult r = runEngine("console\nquit\n", dir);
  removeTree(dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, startupText(1) +
                       "Allocated     4 MB for the Hash Table\n"
                       "Allocated     4 MB for the HashEval Table for Thread 1\n"
                       "Allocated     4 MB for the HashQ Table for Thread 1\n"
                       "\nWelcome in tarvelion\ntype \"help\" to show commands list\n\ntarvelion> ");
}

TEST_F(Console, Help) {
  EXPECT_EQ(run("help"),
            "new            - new game\nbench          - run benchmark test\nperft          - run performance test\n"
            "setboard [FEN] - set position from FEN\ngetboard       - get FEN position\n"
            "b              - show ChessBoard\nturn           - show Turn\ninv            - invert ChessBoard\n"
            "go             - start search\nundo           - undo last move\n"
            "memory [MB]    - Allocate MB for HashTable\n\n");
}

// After a legal move the console prints the diagram again. It keeps White at the bottom even with
// Black to move.
TEST_F(Console, BoardDiagramForBothSides) {
  EXPECT_EQ(run("b"), START_DIAGRAM + "\n");
  EXPECT_EQ(run("e2e4"), afterE2E4() + "\n");
  EXPECT_EQ(run("turn"), "Turn: BLACK\n\n");
  EXPECT_EQ(run("b"), afterE2E4() + "\n");
}

TEST_F(Console, CoordinateMovesAndIllegalMoves) {
  // An illegal move leaves the position as it was, so the unchanged start diagram follows the
  // message.
  EXPECT_EQ(run("e2e5"), "Illegal move: e2e5\n" + START_DIAGRAM + "\n");
  EXPECT_EQ(run("e7e5"), "Illegal move: e7e5\n" + START_DIAGRAM + "\n");  // wrong side
  EXPECT_EQ(run("e1e2"), "Illegal move: e1e2\n" + START_DIAGRAM + "\n");  // own piece
  run("c2c4");
  // The getboard below shows that this line played e7e5 and set the e6 en-passant square.
  run("e7e5 with trailing text");  // the whole line is the move text
  EXPECT_EQ(run("getboard"), "FEN: rnbqkbnr/pppp1ppp/8/4p3/2P5/8/PP1PPPPP/RNBQKBNR w KQkq e6 \n\n");
}

TEST_F(Console, MatchingTableOrderAndExactWords) {
  // Matching is on the exact line. A trailing space, an extra letter, a square alone or an empty
  // line all fall through to the unknown-command message.
  EXPECT_EQ(run("b "), "Error (unknown command): b \n\n");
  EXPECT_EQ(run("helpme"), "Error (unknown command): helpme\n\n");
  EXPECT_EQ(run("xyz"), "Error (unknown command): xyz\n\n");
  EXPECT_EQ(run("e2"), "Error (unknown command): e2\n\n");
  EXPECT_EQ(run(""), "Error (unknown command): \n\n");
  // "st" and "sd" match by their first two letters.
  EXPECT_EQ(run("st 5"), "\n");
  // "stx" reaches the movetime check as "st" with no number, so it gets the bound error rather
  // than the unknown-command message.
  EXPECT_EQ(run("stx"), "Error (movetime out of bound): Insert movetime > 0 \n\n");
  EXPECT_EQ(run("sdx"), "Error (depth out of bound): Insert depth between 2 and 63\n\n");
}

TEST_F(Console, DepthTimeAndMemoryBounds) {
  const std::string depthError = "Error (depth out of bound): Insert depth between 2 and 63\n\n";
  // Only the cases below that expect depthError are rejected; the others print just the empty
  // line.
  EXPECT_EQ(run("sd 64"), "\n");
  EXPECT_EQ(run("sd 1"), "\n");
  EXPECT_EQ(run("sd 0x10"), "\n");
  EXPECT_EQ(run("sd 65"), depthError);
  EXPECT_EQ(run("sd"), depthError);
  EXPECT_EQ(run("sd -3"), depthError);
  EXPECT_EQ(run("sd 9999"), "\n");
  EXPECT_EQ(run("sd 99999999999999"), depthError);
  const std::string timeError = "Error (movetime out of bound): Insert movetime > 0 \n\n";
  EXPECT_EQ(run("st 0"), timeError);
  EXPECT_EQ(run("st"), timeError);
  EXPECT_EQ(run("st 99999999999"), "\n");  // clamped, no overflow
  // The memory bound error comes as two lines, one plain and one prefixed with tellusererror.
  const std::string memoryError =
      "Error: insert a number between 4 and 8192 \ntellusererror Error (size out of bound): Insert size between 4 and "
      "8192\n\n";
  EXPECT_EQ(run("memory 0"), memoryError);
  EXPECT_EQ(run("memory 8193"), memoryError);
  EXPECT_EQ(run("memory"), memoryError);
  // A successful resize prints only the main table's allocation.
  EXPECT_EQ(run("memory 2"), "Allocated     2 MB for the Hash Table\n\n");
}

TEST_F(Console, ThreadReallocatesTheTables) {
  // These two values print just the empty line. The reallocation by "thread 2" lists the main
  // table once, each per-thread table once per thread, and then the thread count.
  EXPECT_EQ(run("thread 25"), "\n");
  EXPECT_EQ(run("thread 0"), "\n");
  EXPECT_EQ(run("thread 2"),
            "Allocated     4 MB for the Hash Table\n"
            "Allocated     4 MB for the HashEval Table for Thread 1\n"
            "Allocated     4 MB for the HashEval Table for Thread 2\n"
            "Allocated     4 MB for the HashQ Table for Thread 1\n"
            "Allocated     4 MB for the HashQ Table for Thread 2\n"
            "Thread allocated for search: 2\n");
}

TEST_F(Console, SetboardGetboardPositionFenNewAndUndo) {
  const std::string fen = "4k3/8/8/8/8/8/4P3/4K3 b - - 0 1";
  // setboard answers with the diagram; only the first rank is checked, for the king on e1.
  std::string out = run("setboard " + fen);
  EXPECT_NE(out.find("1 |   |   |   |   | K |"), std::string::npos) << out;
  // The counters "0 1" of the given FEN are dropped on output.
  EXPECT_EQ(run("getboard"), "FEN: 4k3/8/8/8/8/8/4P3/4K3 b - - \n\n");
  EXPECT_EQ(run("new"), "\n");
  EXPECT_EQ(run("getboard"), START_FEN_OUT + "\n");
  // The UCI-style "position fen" line also works in the console and prints no diagram.
  EXPECT_EQ(run("position fen " + fen), "\n");
  EXPECT_EQ(run("getboard"), "FEN: 4k3/8/8/8/8/8/4P3/4K3 b - - \n\n");
  run("new");
  EXPECT_EQ(run("undo"), "\n");  // at the first slot: nothing happens
  EXPECT_EQ(run("getboard"), START_FEN_OUT + "\n");
  run("e2e4");
  // undo takes back the last move, so the start FEN returns.
  run("undo");
  EXPECT_EQ(run("getboard"), START_FEN_OUT + "\n");
  // Short or broken lines after the command word.
  run("setboard");
  run("setboard garbage");
  run("position fen");
  // None of the short or broken lines changed the start position set by "new".
  EXPECT_EQ(run("getboard"), START_FEN_OUT + "\n");
}

TEST_F(Console, InvertGivesTheMoveToTheOtherSide) {
  EXPECT_EQ(run("turn"), "Turn: WHITE\n\n");
  EXPECT_EQ(run("inv"), "\n");
  EXPECT_EQ(run("turn"), "Turn: BLACK\n\n");
  EXPECT_EQ(run("b"), START_DIAGRAM + "\n");
  // Compares the first "(full): " line with the first "(inc) : " line. Both labels are 8
  // characters long, so each value starts 8 past its match.
  std::string keys = run("key");
  // Full and incremental keys agree after the flip.
  size_t a = keys.find("(full): "), b = keys.find("(inc) : ");
  ASSERT_NE(a, std::string::npos);
  EXPECT_EQ(keys.substr(a + 8, keys.find('\n', a) - a - 8), keys.substr(b + 8, keys.find('\n', b) - b - 8));
}

// The full and the incremental key lines of "key" agree.
void expectKeysAgree(const std::string& keys, const std::string& context) {
  // Each label is 20 characters, so the value runs from 20 past the label to the end of its line;
  // a missing label gives "?".
  auto value = [&](const char* label) {
    size_t at = keys.find(label);
    return at == std::string::npos ? std::string("?") : keys.substr(at + 20, keys.find('\n', at) - at - 20);
  };
  EXPECT_EQ(value("HashKey     (full): "), value("HashKey     (inc) : ")) << context << keys;
  EXPECT_EQ(value("HashPawnKey (full): "), value("HashPawnKey (inc) : ")) << context << keys;
}

TEST(ConsoleInvert, RefusedInCheckAndDropsTheEnPassantFile) {
  const std::string refusal =
      "Error (in check): the side to move is in check, the move stays with it\n\n";
  // For each position: whether "inv" is refused, the FEN getboard shows afterwards, a move typed
  // next, and whether that move is legal there.
  struct Case {
    const char* fen;
    bool refused;
    const char* fenAfter;  // getboard after "inv"
    const char* move;      // then typed
    bool legal;
  };
  // When "inv" is refused, the FEN is unchanged. When it is accepted, the side to move flips and
  // the en-passant field becomes "-", while the castling rights stay.
  const Case cases[] = {
      // Black in check: handing White the move would let the queen take the king.
      {"4k3/4Q3/8/8/8/8/8/4K3 b - - 0 1", true, "4k3/4Q3/8/8/8/8/8/4K3 b - -", "e7e8", false},
      // The d6 file was White's to use; after the flip Black must not take on d3.
      {"4k3/8/8/3p4/4p3/8/8/4K3 w - d6 0 1", false, "4k3/8/8/3p4/4p3/8/8/4K3 b - -", "e4d3", false},
      {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", false,
       "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq -", "d5d4", true},
      // White in check by a knight: refused too.
      {"4k3/8/8/8/8/5n2/8/4K3 w - - 0 1", true, "4k3/8/8/8/8/5n2/8/4K3 w - -", "f3e1", false},
  };
  for (const Case& c : cases) {
    const std::string context = std::string(c.fen) + "\n";
    // A fresh program for every case, so no position or table state carries from one case to the
    // next.
    EngineSession s("console");
    ASSERT_TRUE(s.ready());
    s.command(std::string("setboard ") + c.fen);
    EXPECT_EQ(s.command("inv"), c.refused ? refusal : "\n") << context;
    EXPECT_EQ(s.command("getboard"), "FEN: " + std::string(c.fenAfter) + " \n\n") << context;
    expectKeysAgree(s.command("key"), context);
    const std::string out = s.command(c.move);
    // A move counts as illegal exactly when the output starts with the message.
    EXPECT_EQ(out.find("Illegal move: ") == 0, !c.legal) << context << out;
    if (!c.legal) {
      // An illegal move must leave the position, and so its keys, as they were.
      EXPECT_EQ(s.command("getboard"), "FEN: " + std::string(c.fenAfter) + " \n\n") << context;
    }
    expectKeysAgree(s.command("key"), context);
    // The position stays searchable.
    s.command("sd 3");
    EXPECT_NE(s.command("go", 30000).find("Bestmove: "), std::string::npos) << context;
  }
}

TEST_F(Console, KeysAgreeAfterMoves) {
  // The list includes a capture and White's kingside castling, both of which change the keys
  // incrementally.
  for (const char* m : {"e2e4", "d7d5", "e4d5", "g8f6", "f1b5", "c7c6", "e1g1"}) run(m);
  expectKeysAgree(run("key"), "");
}

TEST_F(Console, SizeOfTheHashRecords) {
  EXPECT_EQ(run("size"),
            "Hash record size: 16 byte  (128 bit)\nHash Data   size:  8 byte  ( 64 bit)\n\n"
            "HashPawn    size: 16 byte  (128 bit)\nHashQ       size: 24 byte  (192 bit)\n\n");
}

TEST_F(Console, GoPlaysAndPrintsTheBestmoveLine) {
  run("sd 3");
  std::string out = run("go", 30000);
  EXPECT_NE(out.find("Bestmove: "), std::string::npos) << out;
  // "go" also plays the best move it found, which hands the turn to Black.
  EXPECT_NE(run("turn").find("Turn: BLACK"), std::string::npos);
}

TEST_F(Console, GoWithATimeLimit) {
  // With one second per move the search stops by time long before depth 64, well within the
  // 10-second wait.
  run("st 1");
  run("sd 64");
  std::string out = run("go", 10000);
  EXPECT_NE(out.find("Bestmove: "), std::string::npos) << out;
}

TEST_F(Console, GoOnAMatedPositionPlaysNothing) {
  // Fool's mate leaves White to move and mated, so the search has no move to report and the turn
  // stays with White.
  for (const char* m : {"f2f3", "e7e5", "g2g4", "d8h4"}) run(m);
  run("sd 2");
  std::string out = run("go");
  EXPECT_NE(out.find("Bestmove: 0000"), std::string::npos) << out;
  EXPECT_NE(out.find("0-1 {Black mates}"), std::string::npos) << out;
  EXPECT_EQ(run("turn"), "Turn: WHITE\n\n");
}

TEST_F(Console, RepetitionDrawAfterAKnightShuffle) {
  std::string all;
  const char* shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  // The start position recurs after plies 4 and 8. Its third occurrence, and with it the draw
  // message, comes only with the eighth move, index 7.
  for (int i = 0; i < 8; i++) {
    std::string out = run(shuffle[i % 4]);
    if (i < 7) {
      EXPECT_EQ(out.find("Draw by repetition"), std::string::npos) << i;
    }
    all += out;
  }
  EXPECT_NE(all.find("1/2-1/2 {Draw by repetition}\n"), std::string::npos);
}

TEST_F(Console, LongGamesStayInsideTheRecord) {
  // 1200 plies of knight moves: far more than the 800 slots of the record.
  const char* shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  std::string batch;
  // 1200 is a multiple of 4, so the shuffle ends on the start position. All the lines go out in
  // one write, without waiting for prompts.
  for (int i = 0; i < 1200; i++) batch += std::string(shuffle[i % 4]) + "\n";
  size_t from = s_.mark();
  s_.proc().send(batch);
  s_.send("getboard");
  ASSERT_TRUE(s_.waitFor("FEN: ", from, 60000));
  // No move may be refused, even after the record's slots are used up.
  EXPECT_EQ(s_.out().find("Illegal move", from), std::string::npos);
  size_t fenAt = s_.out().find("FEN: ", from);
  EXPECT_EQ(s_.out().substr(fenAt, START_FEN_OUT.size()), START_FEN_OUT);
  // The prompt after getboard first, or the next command would take it for
  // its own.
  ASSERT_TRUE(s_.waitFor("tarvelion> ", fenAt));
  run("sd 2");
  EXPECT_NE(run("go").find("Bestmove: "), std::string::npos);
  // Taking back more moves than the record holds stops at its first slot.
  from = s_.mark();
  // Only the getboard answer is checked: the console must still respond after undos past the first
  // slot.
  for (int i = 0; i < 900; i++) s_.send("undo");
  s_.send("getboard");
  EXPECT_TRUE(s_.waitFor("FEN: ", from));
}

TEST(ConsoleExit, AnyLineBeginningWithQQuits) {
  // A line that begins with q ends the program at once with status 0 and prints nothing more.
  for (const char* line : {"quit", "q", "qwerty"}) {
    EngineSession s("console");
    ASSERT_TRUE(s.ready());
    size_t from = s.mark();
    s.send(line);
    EXPECT_EQ(s.proc().waitExit(5000), 0) << line;
    EXPECT_EQ(s.out().substr(from), "") << line;
  }
}

TEST(ConsoleExit, EndOfInputEndsTheConsole) {
  EngineSession s("console");
  ASSERT_TRUE(s.ready());
  // Closing stdin acts like quit.
  s.proc().closeInput();
  EXPECT_EQ(s.proc().waitExit(5000), 0);
}

TEST_F(Console, BookWithoutItsFileNamesTheFile) {
  std::string out = run("book");
  // Without the book file, the message names the default file the console looks for.
  EXPECT_NE(out.find("Quorvane_12.9c.bin"), std::string::npos) << out;
}

TEST(ConsoleBook, BookListsTheMovesOfTheDefaultFile) {
  std::string book = readWholeFile(testDataDir() + "/polyglot/book.bin");
  // Skipped when the test data has no book.
  if (book.empty()) GTEST_SKIP() << "no polyglot/book.bin under " << testDataDir();
  // The configured file is ignored: "book" always reads the default name.
  EngineSession s("console", smallIni(1, "other.bin"), {{"Quorvane_12.9c.bin", book}});
  std::string out = s.command("book");
  // The listing starts with e2e4, and d2d4 appears in it too.
  EXPECT_EQ(out.rfind("move=e2e4 weight=", 0), 0u) << out;
  EXPECT_NE(out.find("move=d2d4 weight="), std::string::npos) << out;
  s.command("e2e4");
  out = s.command("book");
  // After e2e4 the listing holds the book moves of the new position, and none of them is e2e4.
  EXPECT_EQ(out.find("move=e2e4"), std::string::npos) << out;
  EXPECT_NE(out.find("move="), std::string::npos) << out;
}

}  // namespace
