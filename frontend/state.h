// The two global records: engineState (configuration and the state that the
// protocol, search and monitor threads share) and timeControl (time settings,
// clock values of the current "go" and the allotment of the current move).
#pragma once

#include <atomic>

#include "board/types.h"
#include "search/thread.h"

enum ProtocolMode : i32 { PROTOCOL_CONSOLE = 0, PROTOCOL_UCI = 2 };

struct EngineState {
  u8 maxDepth;
  i32 protocolMode;
  // Flags written by one thread while others poll them.
  std::atomic<i32> infiniteFlag;
  std::atomic<i32> ponderFlag;
  std::atomic<i32> ponderAllowed;
  Move expectedPonderMove;
  PvLine bestPv;
  i32 bookEnabled;
  i32 randBook;
  char bookFile[100];
  i32 syzygyEnabled;
  char dtzPath[256];
  char wdlPath[256];
  i32 syzygyMen;
  u8 threadCount;
  u8 winnerThread;
  u8 winnerSelDepth;
  std::atomic<i32> stopSearch;
  std::atomic<i32> abortIteration;
  i32 postThinking;
  i32 largePages;
  std::atomic<u8> searchAge;
  u64 hashEntries;
  i32 hashSizeMB;
  u64 hashPawnEntries;
  u64 hashEvalEntries;
  i32 hashEvalSizeMB;
  u64 hashQEntries;
  i32 hashQSizeMB;
};

struct TimeControl {
  i32 suddenDeath;
  i32 moreTime;
  i32 lessTime;
  i32 fastGame;
  i32 fastOpening;
  i32 maxTime;      // centiseconds
  i32 movesToGo;
  i32 increment;    // centiseconds
  i32 myTime;       // centiseconds
  i32 oppTime;      // centiseconds
  i32 timeForMove;  // centiseconds
  i32 startMs;      // milliseconds (low 32 bits of getTimeMs)
  // The GUI gives its clocks in milliseconds: the own clock is myTime * 10 +
  // myTimeRestMs, so that a short clock is measured to the millisecond.
  i32 myTimeRestMs;
  // The same for the movetime: maxTime * 10 + maxTimeRestMs milliseconds.
  i32 maxTimeRestMs;
  // Written by allocateTime: the elapsed milliseconds since startMs at which
  // the move is stopped (once its first iteration is complete), and the
  // deadline that no timed move passes once its first iteration is complete
  // or has had its grace.
  i32 stopMs;
  i32 hardStopMs;
};

extern EngineState engineState;
extern TimeControl timeControl;

// Start value of the clock fields: two hours in centiseconds.
constexpr i32 TIME_UNLIMITED = 720000;
