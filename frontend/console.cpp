// The interactive console: one command per line after a prompt.
#include <cstdio>
#include <cstring>
#include <string>

#include "board/fen.h"
#include "board/legality.h"
#include "board/play.h"
#include "board/position.h"
#include "frontend/board_print.h"
#include "frontend/book.h"
#include "frontend/config/config.h"
#include "frontend/diagnostics.h"
#include "frontend/game.h"
#include "frontend/input.h"
#include "frontend/protocol.h"
#include "frontend/state.h"
#include "frontend/testpositions.h"
#include "frontend/textscan.h"
#include "search/hash.h"
#include "search/output.h"
#include "search/search.h"
#include "search/thread.h"
#include "search/timecontrol.h"
#include "tablebase/registry.h"

namespace {

Position* current() { return mainThread.currentPosition; }

// The search climbs above the game record, and the repetition scan never
// looks back further than 255 plies (the half-move clock is 8 bits). When
// the game reaches the end of its part of the stack, its last 256 records
// move down to slot 0.
constexpr int HISTORY_KEPT = 256;
static_assert(HISTORY_KEPT < GAME_RECORD_SLOTS);

void keepRoomForMove() {
  Position* stack = mainThread.positionStack;
  int index = (int)(current() - stack);
  if (index + 1 < GAME_RECORD_SLOTS) return;
  memmove(stack, stack + index - (HISTORY_KEPT - 1), HISTORY_KEPT * sizeof(Position));
  mainThread.currentPosition = &stack[HISTORY_KEPT - 1];
}

void cmdHelp(const char*) {
  puts("new            - new game");
  puts("bench          - run benchmark test");
  puts("perft          - run performance test");
  puts("setboard [FEN] - set position from FEN");
  puts("getboard       - get FEN position");
  puts("b              - show ChessBoard");
  puts("turn           - show Turn");
  puts("inv            - invert ChessBoard");
  puts("go             - start search");
  puts("undo           - undo last move");
  puts("memory [MB]    - Allocate MB for HashTable");
}

void cmdClear(const char*) {
  mainThread.currentPosition = newGame();
  clearTables();
}

void cmdBook(const char*) {
  char fen[128];
  getBoardFen(current(), fen);
  bookPrintMoves("Quorvane_12.9c.bin", fen);
}

void cmdThread(const char* line) {
  i32 n = scanNumber(line + 6, 0);
  if (n < 1 || n > MAX_WORKERS) return;
  freeTables();
  engineState.threadCount = (u8)n;
  allocTables();
  printf("Thread allocated for search: %i", engineState.threadCount);
}

void cmdNew(const char*) { mainThread.currentPosition = newGame(); }

// The text after a command word and one separator, or "" for a short line.
const char* argumentAt(const char* line, size_t offset) { return line + std::min(offset, strlen(line)); }

void cmdPositionFen(const char* line) {
  mainThread.currentPosition = newGame();
  setBoardFromFen(&mainThread, argumentAt(line, 13), nullptr);
}

void cmdSetboard(const char* line) {
  mainThread.currentPosition = newGame();
  setBoardFromFen(&mainThread, argumentAt(line, 9), nullptr);
  printBoard(current());
}

void cmdGetboard(const char*) {
  char fen[128];
  getBoardFen(current(), fen);
  printf("FEN: %s\n", fen);
}

void cmdBoard(const char*) { printBoard(current()); }

// Handing the move to the other side while the side to move is in check
// would let that side take the king. An en-passant file belongs to the side
// that was to move: after the flip it would let the other side capture a
// pawn that never advanced two squares, so it is dropped.
void cmdInvert(const char*) {
  Position* p = current();
  if ((kingsOf(p) & p->us) && kingAttackers(p)) {
    puts("Error (in check): the side to move is in check, the move stays with it");
    return;
  }
  flipPosition(p);
  p->epFile = 8;
  p->hashKey = computeHashKey(p);
  p->hashPawnKey = computeHashPawnKey(p);
}

void cmdTurn(const char*) { puts(current()->side == WHITE ? "Turn: WHITE" : "Turn: BLACK"); }

void cmdDepth(const char* line) {
  i32 n = scanNumber(line + 2, 0);
  if (n >= 1 && n <= 64)
    engineState.maxDepth = (u8)n;
  else if (n != 9999)
    printf("Error (depth out of bound): Insert depth between 2 and %d\n", 63);
}

void cmdTime(const char* line) {
  i32 seconds = scanNumber(line + 2, 10);
  if (seconds > 0)
    timeControl.maxTime = std::min(seconds, INT32_MAX / 100) * 100;
  else
    puts("Error (movetime out of bound): Insert movetime > 0 ");
}

void cmdGo(const char*) {
  keepRoomForMove();
  openSearchSession();
  timeControl.startMs = getTimeMs();
  allocateTime(&timeControl, 0);
  MoveEntry result = think(&mainThread);
  // No legal move: nothing is played.
  if (result.move) mainThread.currentPosition = makeMove(current(), result.move);
  const PvLine& pv = engineState.bestPv;
  printBestMove(result, pv.length >= 2 ? pv.moves[1] : 0);
  checkGameEnd(&mainThread);
}

void cmdUndo(const char*) {
  if (current() > &mainThread.positionStack[0]) mainThread.currentPosition--;
}

void cmdMemory(const char* line) {
  i32 mb = scanNumber(line + 6, 10);
  if (mb < 1 || mb > 8192) {
    printf("Error: insert a number between 4 and %d \n", 8192);
    printf("tellusererror Error (size out of bound): Insert size between 4 and %d\n", 8192);
    return;
  }
  engineState.hashSizeMB = mb;
  if (engineState.largePages == 1) {
    engineState.hashSizeMB = (i32)largePageRoundMB(mb);
    engineState.hashEntries = hashEntriesFromMB((u64)engineState.hashSizeMB) - 4;
  } else {
    engineState.hashEntries = hashEntriesFromMB((u64)mb);
  }
  allocHash(engineState.hashEntries, engineState.hashSizeMB);
}

struct ConsoleCommand {
  const char* word;
  int prefix;  // 0: the line must equal the word; N: its first N characters
  void (*run)(const char* line);
  bool (*accepts)(const char* line) = nullptr;  // a group of words, in place of `word`
};

// Compared in this order; the order decides between overlapping words
// ("pe" and "perpetual" before "perft", "stop" before "st", "quiesce"
// before the quit test).
const ConsoleCommand commands[] = {
    {"help", 0, cmdHelp},
    {"size", 0, cmdSize},
    {"key", 0, cmdKey},
    {"hstore", 6, cmdHashStore},
    {"hprobe", 0, cmdHashProbe},
    {"mink", 0, cmdMink},
    {"clear", 0, cmdClear},
    {"dump", 0, cmdDump},
    {"test positions", 0, cmdTestPosition, isTestPositionWord},
    {"isDraw", 0, cmdIsDraw},
    {"book", 0, cmdBook},
    {"thread", 6, cmdThread},
    {"see", 0, cmdSee},
    {"testmo", 0, cmdMoveOrderTest},
    {"piece", 5, cmdPiece},
    {"score", 0, cmdScore},
    {"legal", 0, cmdLegal},
    {"probe", 5, cmdProbe},
    {"syzygy", 0, cmdSyzygy},
    {"gen", 0, cmdGen},
    {"new", 0, cmdNew},
    {"bench", 0, cmdBench},
    {"perft", 2, cmdPerft},
    {"position fen", 12, cmdPositionFen},
    {"setboard", 8, cmdSetboard},
    {"getboard", 8, cmdGetboard},
    {"b", 0, cmdBoard},
    {"inv", 0, cmdInvert},
    {"turn", 0, cmdTurn},
    {"sd", 2, cmdDepth},
    {"st", 2, cmdTime},
    {"red", 0, cmdReductions},
    {"go", 0, cmdGo},
    {"undo", 0, cmdUndo},
    {"memory", 6, cmdMemory},
};

bool matches(const ConsoleCommand& c, const char* line) {
  if (c.accepts) return c.accepts(line);
  return c.prefix == 0 ? strcmp(line, c.word) == 0 : strncmp(line, c.word, (size_t)c.prefix) == 0;
}

bool isCoordinateMove(const char* s) {
  return s[0] >= 'a' && s[0] <= 'h' && s[1] >= '1' && s[1] <= '8' && s[2] >= 'a' && s[2] <= 'h' && s[3] >= '1' &&
         s[3] <= '8';
}

void playTypedMove(const char* line) {
  keepRoomForMove();
  Move m = textToMove(current(), line);
  if (!playMoveIfLegal(current(), m)) printf("Illegal move: %s\n", line);
  fflush(stdout);
  printBoard(current());
  checkGameEnd(&mainThread);
}

}  // namespace

int consoleLoop() {
  allocTables();
  if (engineState.syzygyEnabled) {
    egtbInit(engineState.dtzPath, engineState.wdlPath);
  }
  printf("\nWelcome in tarvelion\n");
  printf("type \"help\" to show commands list\n");

  std::string input;
  for (;;) {
    fflush(stdout);
    printf("\ntarvelion> ");
    // End of input acts as a quit line.
    if (!readInputLine(input)) input = "quit";
    const char* line = input.c_str();

    const ConsoleCommand* command = nullptr;
    for (const ConsoleCommand& c : commands)
      if (matches(c, line)) {
        command = &c;
        break;
      }
    if (command) {
      command->run(line);
    } else if (line[0] == 'q') {
      freeTables();
      return 1;
    } else if (isCoordinateMove(line)) {
      playTypedMove(line);
    } else {
      printf("Error (unknown command): %s\n", line);
    }
  }
}
