// The UCI protocol loop. One reader thread owns standard input until the quit
// line (or the end of input) and queues every line; the protocol thread
// handles them in order and ends at the quit, so nothing behind it is ever
// handled. While a search runs the reader acts at once only on "stop",
// "ponderhit", an "isready" with nothing queued ahead of it, and quit (or end
// of input) during a ponder or infinite search, which would otherwise never
// end, or during a search without a limit of its own. Even then the quit
// keeps its place in line: the lines before it are handled first, so a piped
// script gets every "go" searched to its own limit before the program ends.
// Control lines that follow a "go" whose search is not open yet are handed to
// that search when it opens.
#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/movegen.h"
#include "board/play.h"
#include "board/position.h"
#include "frontend/book.h"
#include "frontend/game.h"
#include "frontend/input.h"
#include "frontend/protocol.h"
#include "frontend/state.h"
#include "frontend/textscan.h"
#include "search/output.h"
#include "search/search.h"
#include "search/tablealloc.h"
#include "search/thread.h"
#include "search/timecontrol.h"
#include "tablebase/registry.h"

namespace {

// Where the search of the current "go" stands; a "ponderhit" acts by it.
enum class SearchStage {
  Opening,   // words read, clock not set yet: the ponderhit is kept for it
  Thinking,  // think() runs: the ponderhit starts the clock now
  Finished,  // the move is known and waits for ponderhit or stop
};

// A line with the time the reader read it: a "go" counts its clock from then.
struct InputLine {
  std::string text;
  i32 readMs;
};

struct UciInput {
  std::mutex lock;
  std::condition_variable arrived;
  std::deque<InputLine> queue;
  int pendingGo = 0;          // "go" lines waiting in the queue
  bool searching = false;     // from a "go" until its answer is printed
  SearchStage stage = SearchStage::Opening;
  bool monitorArmed = false;  // a ponder/infinite search waits for ponderhit or stop
  bool ponderHit = false;     // ponderhit seen before the clock was set
  bool stopRequested = false;
  bool quitRead = false;  // the quit line (or the end of input) is queued
  // The running search has no limit of its own (no own clock, movetime or
  // depth): only its default allotment, or a stop, would end it.
  bool unlimited = false;
  // When the last answer (a "bestmove" or the "readyok" of the barrier) was
  // printed. A "go" read while an earlier line was still being answered
  // counts its clock from that answer, not from its reading, so a script
  // piped in at once still gets every search to its own limit.
  i32 answeredMs = 0;
  i32 goStartMs = 0;  // the clock start of the open "go"
  // From the reading of a line until the loop is idle again, the tables are
  // not faulted in behind the engine's back: each call of the prefaulter
  // holds the process's memory-map lock for milliseconds, and every thread
  // start, allocation and first touch of a page waits for it. A "go" sent
  // right after "uciok" would lose that time, or its deadline.
  std::optional<TablePrefaultPause> busy;
  bool readerReady = false;  // the reader has set itself up and reads
};

// Created at loop entry and never freed: the reader thread may still be
// blocked in read() when the program ends.
UciInput* uciInput;

bool startsWith(const std::string& line, const char* word) { return strncmp(line.c_str(), word, strlen(word)) == 0; }
bool isGoLine(const std::string& line) { return startsWith(line, "go"); }
bool isQuitLine(const std::string& line) { return line.c_str()[0] == 'q'; }
bool isControlLine(const std::string& line) {
  return startsWith(line, "isready") || startsWith(line, "stop") || startsWith(line, "ponderhit") || isQuitLine(line);
}

// "Move now": the search ends at once, or right after its first iteration
// when even that is not complete yet, so the move is a searched one.
void stopRunningSearch(UciInput* in) {
  engineState.ponderFlag = 0;
  engineState.infiniteFlag = 0;
  requestSearchStop();
  in->monitorArmed = false;
  in->stopRequested = true;
}

// A control line that belongs to the running search. Lock held.
void handleSearchControl(UciInput* in, const std::string& line) {
  if (startsWith(line, "isready")) {
    engineState.ponderAllowed = 1;
    printLocked("readyok\n");
  } else if (startsWith(line, "stop")) {
    stopRunningSearch(in);
  } else if (startsWith(line, "ponderhit")) {
    // One ponderhit per ponder search, and none after the search ended.
    if (!in->monitorArmed || !engineState.ponderFlag) return;
    in->monitorArmed = false;
    engineState.ponderFlag = 0;
    if (in->stage == SearchStage::Thinking) {
      allocateTime(&timeControl, engineState.searchAge);
    } else if (in->stage == SearchStage::Opening) {
      in->ponderHit = true;
    } else {
      // Nothing left to time, but a ponder move is still no use to an
      // opponent short of time.
      withdrawPonderOnShortClock(&timeControl);
    }
  } else if (isQuitLine(line)) {
    stopRunningSearch(in);
  }
}

// True while the search waits for "ponderhit" or "stop": a ponder or
// infinite search that has not been hit. Lock held.
bool searchWaitsForControl() { return engineState.ponderFlag.load(std::memory_order_relaxed) != 0; }

// A quit (or the end of input) ends the running search at once rather than
// wait its turn: a ponder or infinite search would never end, and a search
// without a limit of its own would hold the quit for its whole default
// allotment of minutes. Lock held.
bool quitActsAtOnce(const UciInput* in) { return searchWaitsForControl() || in->unlimited; }

// A line read while a search runs. "isready" is answered at once when
// nothing waits ahead of it, else in its turn, so that a script can use it
// as a barrier. Quit ends a ponder or infinite search, or one without a limit
// of its own, at once, and always takes its place in line. "stop" ends the
// running search and, when a later "go" already waits, is kept for that one
// too, so that no search waits for ever; a "ponderhit" behind a waiting "go"
// belongs to that one. Lock held.
void readDuringSearch(UciInput* in, const InputLine& line) {
  const std::string& text = line.text;
  bool waitingGo = in->pendingGo > 0;
  bool ponderhit = startsWith(text, "ponderhit");
  bool quit = isQuitLine(text);
  bool queueIt = !isControlLine(text) || (startsWith(text, "isready") && !in->queue.empty()) || quit;
  if (quit && quitActsAtOnce(in)) handleSearchControl(in, text);
  if (queueIt) {
    in->queue.push_back(line);
    return;
  }
  if (!(ponderhit && waitingGo)) handleSearchControl(in, text);
  if (waitingGo && (ponderhit || startsWith(text, "stop"))) in->queue.push_back(line);
}

void* UciReader(void*) {
  UciInput* in = uciInput;
  InputLine line;
  // Room for the usual line, taken now: a thread's first allocation sets up
  // its own heap, and maps memory to do so.
  line.text.reserve(4096);
  {
    std::lock_guard<std::mutex> guard(in->lock);
    in->readerReady = true;
  }
  in->arrived.notify_all();
  for (;;) {
    // End of input acts as a quit line in its place in the stream.
    if (readInputLine(line.text)) {
      line.readMs = lastInputLineArrivalMs();
    } else {
      line.text = "quit";
      line.readMs = getTimeMs();
    }
    const bool quit = isQuitLine(line.text);
    {
      std::lock_guard<std::mutex> guard(in->lock);
      if (!in->busy) in->busy.emplace();
      if (quit) in->quitRead = true;
      if (in->searching)
        readDuringSearch(in, line);
      else
        in->queue.push_back(line);
      if (isGoLine(line.text)) in->pendingGo++;
    }
    in->arrived.notify_one();
    // Nothing behind the quit is handled, so nothing more is read.
    if (quit) return nullptr;
  }
}

void uciPosition(const std::string& line) {
  const char* s = line.c_str();
  size_t n = strlen(s);
  // "moves" is looked for after "position startpos ".
  const char* movesAt = n > 18 ? strstr(s + 18, "moves") : nullptr;
  size_t textEnd = movesAt ? (size_t)(movesAt - s) - 1 : n;
  std::string moves;
  if (movesAt) moves = s + std::min(n, (size_t)(movesAt - s) + 6);

  size_t w = std::min<size_t>(9, n);
  while (w < n && (s[w] == ' ' || s[w] == '\t')) w++;
  std::string fen = START_FEN;
  if (strncmp(s + w, "fen", 3) == 0) fen = textEnd > 13 ? std::string(s + 13, textEnd - 13) : std::string();

  // A GUI may send the whole game every move: start from slot 0 each time,
  // and keep the old game when the new one is refused.
  static Position saved[POSITION_STACK_SIZE];
  size_t current = (size_t)(mainThread.currentPosition - mainThread.positionStack);
  memcpy(saved, mainThread.positionStack, (current + 1) * sizeof(Position));
  mainThread.currentPosition = &mainThread.positionStack[0];
  if (!setBoardFromFen(&mainThread, fen.c_str(), movesAt ? moves.c_str() : nullptr)) {
    memcpy(mainThread.positionStack, saved, (current + 1) * sizeof(Position));
    mainThread.currentPosition = &mainThread.positionStack[current];
    printLocked("#DEBUG: BAD FEN|MOVES!\n");
  }
}

// Reads the words of "go" into timeControl, maxDepth and the flags. Returns
// false when the line carries no limit that the engine honours. Lock held.
bool readGoWords(const std::string& line) {
  // Every "go" starts from the clock of start-up.
  timeControl.myTime = TIME_UNLIMITED;
  timeControl.myTimeRestMs = 0;
  timeControl.maxTime = TIME_UNLIMITED;
  timeControl.maxTimeRestMs = 0;
  timeControl.timeForMove = TIME_UNLIMITED;
  timeControl.oppTime = 0;
  timeControl.increment = 0;
  timeControl.movesToGo = 0;
  engineState.infiniteFlag = 0;
  engineState.ponderFlag = 0;

  bool white = mainThread.currentPosition->side == WHITE;
  bool limited = false;
  std::vector<std::string> words = splitWords(line);
  for (size_t i = 1; i < words.size(); i++) {
    const std::string& word = words[i];
    i32 value = i + 1 < words.size() ? wordValue(words[i + 1]) : 0;
    if (word == "winc") {
      if (white) timeControl.increment = value / 10;
    } else if (word == "binc") {
      if (!white) timeControl.increment = value / 10;
    } else if (word == "wtime") {
      (white ? timeControl.myTime : timeControl.oppTime) = value / 10;
      if (white) timeControl.myTimeRestMs = value % 10;
      limited |= white;
    } else if (word == "btime") {
      (white ? timeControl.oppTime : timeControl.myTime) = value / 10;
      if (!white) timeControl.myTimeRestMs = value % 10;
      limited |= !white;
    } else if (word == "depth") {
      if (value >= 2 && value <= 64) {
        engineState.maxDepth = (u8)value;
        limited = true;
      }
    } else if (word == "infinite") {
      printLocked("Command: %s\n", word.c_str());
      engineState.infiniteFlag = 1;
      engineState.ponderFlag = 1;
      startPonderMonitor(engineState.protocolMode);
    } else if (word == "movestogo") {
      timeControl.movesToGo = value;
    } else if (word == "movetime") {
      timeControl.maxTime = value / 10;
      timeControl.maxTimeRestMs = value % 10;
      limited = true;
    } else if (word == "ponder") {
      engineState.ponderFlag = 1;
      startPonderMonitor(engineState.protocolMode);
    }
    // "mate", "nodes" and anything else: no effect.
  }
  return limited;
}

bool isLegalMove(const Position* p, Move m) {
  MoveEntry list[MAX_MOVES];
  MoveEntry* end = genLegalMoves(p, list);
  for (MoveEntry* e = list; e < end; e++)
    if (e->move == m) return true;
  return false;
}

// A move from the opening book, or 0.
Move bookMove() {
  if (engineState.infiniteFlag || !engineState.bookEnabled || engineState.searchAge > 40) return 0;
  char fen[128];
  char text[16] = "";
  getBoardFen(mainThread.currentPosition, fen);
  if (bookProbe(engineState.bookFile, text, fen) != 0) return 0;
  Move m = textToMove(mainThread.currentPosition, text);
  return isLegalMove(mainThread.currentPosition, m) ? m : 0;
}

// Opens the search of a "go" popped from the queue: its words, then the
// "stop" and "ponderhit" lines that arrived behind it before it was open. A
// "stop" queued further on, behind a later "go", ends this search as well,
// as it would had it arrived while this search ran. Once the quit has been
// read, a ponder or infinite search, or one without a limit of its own, ends
// at once; any other search runs to its limit while the quit waits its turn.
// Nothing behind a quit is ever handled. "isready" lines stay where they
// are. Lock held, so the reader cannot slip a line in between.
void openGo(UciInput* in, const InputLine& line) {
  std::vector<std::string> early;
  bool laterStop = false;
  bool beforeNextGo = true;
  for (auto it = in->queue.begin(); it != in->queue.end() && !isQuitLine(it->text);) {
    if (isGoLine(it->text)) beforeNextGo = false;
    if (beforeNextGo && (startsWith(it->text, "stop") || startsWith(it->text, "ponderhit"))) {
      early.push_back(std::move(it->text));
      it = in->queue.erase(it);
      continue;
    }
    if (!beforeNextGo && startsWith(it->text, "stop")) laterStop = true;
    ++it;
  }

  openSearchSession();
  in->stopRequested = false;
  in->ponderHit = false;
  in->stage = SearchStage::Opening;
  // The clock runs from the reading of the line, or from the answer before
  // it when that came later; whatever the search waits for after that (a
  // table clear, pages of the tables faulted in) comes out of its time.
  in->goStartMs = elapsedMs(line.readMs, in->answeredMs) > 0 ? in->answeredMs : line.readMs;
  in->unlimited = !readGoWords(line.text);
  in->searching = true;
  for (const std::string& c : early) handleSearchControl(in, c);
  if (laterStop) stopRunningSearch(in);
  if (in->quitRead && quitActsAtOnce(in)) handleSearchControl(in, "quit");
}

// Runs the search (or the book) and answers.
void uciGo(UciInput* in) {
  MoveEntry result{0, 0};
  result.move = bookMove();
  if (result.move) {
    engineState.expectedPonderMove = 0;
    closeSearchSession();
  } else {
    {
      std::lock_guard<std::mutex> guard(in->lock);
      timeControl.startMs = in->goStartMs;
      in->stage = SearchStage::Thinking;
      bool timed = !engineState.ponderFlag && (!engineState.infiniteFlag || in->ponderHit);
      if (timed && !in->stopRequested) allocateTime(&timeControl, engineState.searchAge);
    }
    result = think(&mainThread);
  }
  {
    std::lock_guard<std::mutex> guard(in->lock);
    in->stage = SearchStage::Finished;
  }

  // The answer to a ponder or infinite search waits for ponderhit or stop.
  while (engineState.ponderFlag) usleep(5000);

  // The answer and any game-end line are written under the reader's lock, so
  // an "isready" sent on seeing "bestmove" is answered after the whole answer.
  std::lock_guard<std::mutex> guard(in->lock);
  // No legal move: "bestmove 0000" and nothing is played.
  if (result.move) mainThread.currentPosition = makeMove(mainThread.currentPosition, result.move);
  printBestMove(result, engineState.expectedPonderMove);
  checkGameEnd(&mainThread);
  in->searching = false;
  in->monitorArmed = false;
  in->unlimited = false;
  in->answeredMs = getTimeMs();
}

void startReader() {
  uciInput = new UciInput;
  pthread_t thread;
  if (pthread_create(&thread, nullptr, UciReader, nullptr) != 0) {
    printLocked("#DEBUG Errore nella creazione del thread PonderMonitor\n");
    exit(1);
  }
  pthread_detach(thread);
  std::unique_lock<std::mutex> guard(uciInput->lock);
  uciInput->arrived.wait(guard, [] { return uciInput->readerReady; });
}

}  // namespace

void startPonderMonitor(int protocolMode) {
  // The reader thread is the monitor; a second "ponder" or "infinite" word
  // of the same "go" arms it once.
  if (protocolMode == PROTOCOL_UCI && uciInput) uciInput->monitorArmed = true;
}

int uciLoop() {
  printLocked("\nid name tarvelion\nid author Teodric Quenstad\n");
  printLocked("option name Ponder type check default true\n");
  printLocked("option name OwnBook type check default true\n");
  allocTables();
  if (engineState.syzygyEnabled) {
    egtbInit(engineState.dtzPath, engineState.wdlPath);
  }
  // The reader is set up and waits for input before "uciok" goes out, so
  // that a "go" sent on seeing it is read, and its clock started, the moment
  // it arrives.
  startReader();
  UciInput* in = uciInput;
  printLocked("uciok\n");
  in->answeredMs = getTimeMs();

  for (;;) {
    std::string line;
    {
      std::unique_lock<std::mutex> guard(in->lock);
      if (in->queue.empty()) in->busy.reset();  // idle: the tables may be faulted in
      in->arrived.wait(guard, [in] { return !in->queue.empty(); });
      InputLine next = std::move(in->queue.front());
      in->queue.pop_front();
      if (isGoLine(next.text)) {
        in->pendingGo--;
        openGo(in, next);
      }
      line = std::move(next.text);
    }

    if (startsWith(line, "isready")) {
      engineState.ponderAllowed = 1;
      // Ready means the tables are faulted in: the next search runs at speed.
      waitTableBlocksReady();
      printLocked("readyok\n");
      in->answeredMs = getTimeMs();
    } else if (startsWith(line, "ucinewgame")) {
      engineState.stopSearch = 0;
      mainThread.currentPosition = newGame();
      clearTables();
    } else if (startsWith(line, "position")) {
      uciPosition(line);
    } else if (isGoLine(line)) {
      uciGo(in);
    } else if (isQuitLine(line)) {
      freeTables();
      return 1;
    }
    // Anything else (a second "uci", "setoption", "debug", a late "stop"):
    // no answer.
  }
}
