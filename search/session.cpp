// A search session: opened by the front end when it starts a search (before
// any timer or ponder monitor), closed by think when the search ends. The
// TimeMonitor of a session ends with it, so no timer can stop a later search.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "frontend/state.h"
#include "search/output.h"
#include "search/search.h"
#include "search/timecontrol.h"

namespace {

std::mutex sessionLock;
std::atomic<u32> sessionNumber{0};
bool sessionOpen = false;  // guarded by sessionLock
// Guarded by sessionLock: the open session has completed an iteration; its
// time ran out while the first iteration still ran.
bool iterationDone = false;
bool stopAfterIteration = false;

// The timer of the open session. Its owner joins it when the session closes,
// and at exit, so no thread is left joinable.
struct MonitorSlot {
  std::thread thread;
  ~MonitorSlot() {
    sessionNumber.fetch_add(1, std::memory_order_relaxed);
    if (thread.joinable()) thread.join();
  }
};
MonitorSlot monitor;  // guarded by sessionLock

// The time of the open session is up. The search stops now, or, when not one
// iteration is complete yet, right after the first: the first iteration is
// short (a few hundred microseconds on an idle machine), and its move is far
// better than an unsearched one. Lock held.
void timeUpLocked() {
  if (iterationDone) {
    engineState.stopSearch.store(1, std::memory_order_relaxed);
    engineState.abortIteration.store(1, std::memory_order_relaxed);
  } else {
    stopAfterIteration = true;
  }
}

// The limits are copied when the timer starts: the record may be rewritten
// for the next move while the timer winds down.
void TimeMonitor(TimeControl limits, u32 session) {
  for (;;) {
    if (sessionNumber.load(std::memory_order_relaxed) != session) return;
    if (engineState.stopSearch.load(std::memory_order_relaxed)) return;
    std::this_thread::sleep_for(std::chrono::microseconds(1000));
    if (timeIsUp(&limits, monitorClockMs())) {
      std::lock_guard<std::mutex> lock(sessionLock);
      if (sessionNumber.load(std::memory_order_relaxed) == session) timeUpLocked();
      return;
    }
  }
}

// Ends the current session and hands back its timer for joining outside the
// lock (the timer may be waiting for the lock to raise the flags).
std::thread endSessionLocked() {
  sessionNumber.fetch_add(1, std::memory_order_relaxed);
  sessionOpen = false;
  iterationDone = false;
  stopAfterIteration = false;
  return std::move(monitor.thread);
}

}  // namespace

void openSearchSession() {
  std::thread old;
  {
    std::lock_guard<std::mutex> lock(sessionLock);
    old = endSessionLocked();
  }
  if (old.joinable()) old.join();
  std::lock_guard<std::mutex> lock(sessionLock);
  engineState.stopSearch.store(0, std::memory_order_relaxed);
  engineState.abortIteration.store(0, std::memory_order_relaxed);
  sessionNumber.fetch_add(1, std::memory_order_relaxed);
  sessionOpen = true;
}

void closeSearchSession() {
  std::thread old;
  {
    std::lock_guard<std::mutex> lock(sessionLock);
    old = endSessionLocked();
  }
  if (old.joinable()) old.join();
}

bool searchMayDeepen() {
  std::lock_guard<std::mutex> lock(sessionLock);
  iterationDone = true;
  return !stopAfterIteration;
}

bool searchSessionOpen() {
  std::lock_guard<std::mutex> lock(sessionLock);
  return sessionOpen;
}

void startTimeMonitor(TimeControl* tc) {
  std::lock_guard<std::mutex> lock(sessionLock);
  if (!sessionOpen || monitor.thread.joinable()) return;
  // Nothing left on the clock (or a ponderhit after the time ran out): no
  // timer, the search ends as soon as it has a searched move.
  if (timeIsUp(tc, monitorClockMs())) {
    timeUpLocked();
    return;
  }
  try {
    monitor.thread = std::thread(TimeMonitor, *tc, sessionNumber.load(std::memory_order_relaxed));
  } catch (const std::system_error&) {
    printLocked("#DEBUG Errore nella creazione del thread 1\n");
    exit(1);
  }
}
