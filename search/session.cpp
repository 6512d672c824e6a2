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
// time ran out while the first iteration still ran; its hard deadline passed.
bool iterationDone = false;
bool stopAfterIteration = false;
bool hardDeadlineHit = false;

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

void raiseStopFlags() {
  engineState.stopSearch.store(1, std::memory_order_relaxed);
  engineState.abortIteration.store(1, std::memory_order_relaxed);
}

// The time of the open session is up. The search stops now, or, when not one
// iteration is complete yet, right after the first: the first iteration is
// short (a few hundred microseconds on an idle machine), and its move is far
// better than an unsearched one. True when the search was stopped. Lock held.
bool timeUpLocked() {
  if (iterationDone) {
    raiseStopFlags();
    return true;
  }
  stopAfterIteration = true;
  return false;
}

// The first iteration can take far longer than its allotment (a quiescence
// search over many promotions runs for seconds): past the hard deadline the
// search stops whatever it holds. Lock held.
void hardDeadlineLocked() {
  hardDeadlineHit = true;
  raiseStopFlags();
}

// The limits are copied when the timer starts: the record may be rewritten
// for the next move while the timer winds down.
void TimeMonitor(TimeControl limits, u32 session) {
  bool softTimeUp = false;
  for (;;) {
    if (sessionNumber.load(std::memory_order_relaxed) != session) return;
    if (engineState.stopSearch.load(std::memory_order_relaxed)) return;
    std::this_thread::sleep_for(std::chrono::microseconds(1000));
    const i32 now = monitorClockMs();
    const bool hard = hardDeadlinePassed(&limits, now);
    if (!hard && (softTimeUp || !timeIsUp(&limits, now))) continue;
    std::lock_guard<std::mutex> lock(sessionLock);
    if (sessionNumber.load(std::memory_order_relaxed) != session) return;
    if (hard) {
      hardDeadlineLocked();
      return;
    }
    softTimeUp = true;
    if (timeUpLocked()) return;
  }
}

// Ends the current session and hands back its timer for joining outside the
// lock (the timer may be waiting for the lock to raise the flags).
std::thread endSessionLocked() {
  sessionNumber.fetch_add(1, std::memory_order_relaxed);
  sessionOpen = false;
  iterationDone = false;
  stopAfterIteration = false;
  hardDeadlineHit = false;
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

bool searchHitHardDeadline() {
  std::lock_guard<std::mutex> lock(sessionLock);
  return hardDeadlineHit;
}

bool searchSessionOpen() {
  std::lock_guard<std::mutex> lock(sessionLock);
  return sessionOpen;
}

void startTimeMonitor(TimeControl* tc) {
  std::lock_guard<std::mutex> lock(sessionLock);
  if (!sessionOpen || monitor.thread.joinable()) return;
  // Nothing left on the clock (or a ponderhit after the time ran out): the
  // search ends as soon as it has a searched move, and the timer still
  // watches the hard deadline.
  const i32 now = monitorClockMs();
  if (hardDeadlinePassed(tc, now)) {
    hardDeadlineLocked();
    return;
  }
  if (timeIsUp(tc, now) && timeUpLocked()) return;
  try {
    monitor.thread = std::thread(TimeMonitor, *tc, sessionNumber.load(std::memory_order_relaxed));
  } catch (const std::system_error&) {
    printLocked("#DEBUG Errore nella creazione del thread 1\n");
    exit(1);
  }
}
