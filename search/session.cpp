// A search session: opened by the front end when it starts a search (before
// any timer or ponder monitor), closed by think when the search ends. The
// TimeMonitor of a session ends with it, so no timer can stop a later search.
//
// Nothing ends a search before its first iteration is complete: a time-up, a
// hard deadline or a stop that comes sooner ends it right after that
// iteration, so that every answer is a searched move. Only a first iteration
// that outlasts its grace (FIRST_ITERATION_GRACE_MS from the opening, of the
// clock and of processor time) is cut, by a hard deadline or a stop, never by
// the soft allotment.
#include <atomic>
#include <condition_variable>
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
// Guarded by sessionLock: whether a session is open, when it opened (on the
// monitor's clock), whether it has completed an iteration; whether a time-up,
// deadline or stop came while the first iteration still ran (the search then
// ends after it); whether that was a hard deadline or a stop, which cut a
// first iteration that outlasts its grace; and whether one was cut.
bool sessionOpen = false;
i32 sessionOpenedMs = 0;
i32 sessionOpenedCpuMs = 0;  // the process's processor time then
bool iterationDone = false;
bool stopAfterIteration = false;
bool cutAfterGrace = false;
bool firstIterationCut = false;
// Guarded by sessionLock: the session's hard deadline falls within the first
// iteration's grace.
bool deadlineInGrace = false;

// Wakes the timer when its session ends. Declared before the timer's slot,
// so that it outlives the slot's destructor at exit.
std::condition_variable sessionEnded;

// The timer of the open session. Its owner joins it when the session closes,
// and at exit, so no thread is left joinable.
struct MonitorSlot {
  std::thread thread;
  // No lock here: exit() may be called with the lock held. A timer that
  // misses the wake-up sees the new number within a millisecond.
  ~MonitorSlot() {
    sessionNumber.fetch_add(1, std::memory_order_relaxed);
    sessionEnded.notify_all();
    if (thread.joinable()) thread.join();
  }
};
MonitorSlot monitor;  // guarded by sessionLock

void raiseStopFlags() {
  engineState.stopSearch.store(1, std::memory_order_relaxed);
  engineState.abortIteration.store(1, std::memory_order_relaxed);
}

// Cuts a first iteration that a hard deadline or a stop is waiting for once
// its grace is over. True when it did. Lock held.
bool cutFirstIterationIfDueLocked(i32 now) {
  if (!cutAfterGrace || iterationDone || elapsedMs(sessionOpenedMs, now) < FIRST_ITERATION_GRACE_MS ||
      elapsedMs(sessionOpenedCpuMs, monitorCpuMs()) < FIRST_ITERATION_GRACE_MS)
    return false;
  firstIterationCut = true;
  raiseStopFlags();
  return true;
}

// Ends the open search: now when an iteration is complete, else right after
// the first one, which `cut` (a hard deadline or a stop, not the soft
// allotment) cuts once its grace is over. True when the stop flags were
// raised. Lock held.
bool endSearchLocked(bool cut, i32 now) {
  if (iterationDone) {
    raiseStopFlags();
    return true;
  }
  stopAfterIteration = true;
  if (cut) cutAfterGrace = true;
  return cutFirstIterationIfDueLocked(now);
}

// What a timer has already acted on.
struct TimerSeen {
  bool softStop = false;
  bool hardDeadline = false;
};

// One look at the clock for the open session. True once the stop flags are
// raised. Lock held.
bool watchLocked(const TimeControl& limits, i32 now, TimerSeen* seen) {
  if (!seen->hardDeadline && hardDeadlinePassed(&limits, now)) {
    seen->hardDeadline = seen->softStop = true;
    if (endSearchLocked(true, now)) return true;
  } else if (!seen->softStop && timeIsUp(&limits, now)) {
    seen->softStop = true;
    if (endSearchLocked(false, now)) return true;
  }
  return cutFirstIterationIfDueLocked(now);
}

// The limits are copied when the timer starts: the record may be rewritten
// for the next move while the timer winds down. It also watches the grace of
// a first iteration that a stop is waiting for. It looks at the clock every
// millisecond, and wakes at once when its session ends, so that the search's
// answer never waits for the timer's sleep.
void TimeMonitor(TimeControl limits, u32 session, TimerSeen seen) {
  const auto ended = [session] { return sessionNumber.load(std::memory_order_relaxed) != session; };
  std::unique_lock<std::mutex> lock(sessionLock);
  for (;;) {
    if (ended() || engineState.stopSearch.load(std::memory_order_relaxed)) return;
    if (sessionEnded.wait_for(lock, std::chrono::milliseconds(1), ended)) return;
    if (watchLocked(limits, monitorClockMs(), &seen)) return;
  }
}

// Ends the current session and hands back its timer for joining outside the
// lock (the timer may be waiting for the lock to raise the flags).
std::thread endSessionLocked() {
  sessionNumber.fetch_add(1, std::memory_order_relaxed);
  sessionEnded.notify_all();
  sessionOpen = false;
  iterationDone = false;
  stopAfterIteration = false;
  cutAfterGrace = false;
  firstIterationCut = false;
  deadlineInGrace = false;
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
  sessionOpenedMs = monitorClockMs();
  sessionOpenedCpuMs = monitorCpuMs();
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

bool searchTimeIsTiny() {
  std::lock_guard<std::mutex> lock(sessionLock);
  return stopAfterIteration || deadlineInGrace;
}

bool searchCutFirstIteration() {
  std::lock_guard<std::mutex> lock(sessionLock);
  return firstIterationCut;
}

bool searchSessionOpen() {
  std::lock_guard<std::mutex> lock(sessionLock);
  return sessionOpen;
}

void requestSearchStop() {
  std::lock_guard<std::mutex> lock(sessionLock);
  if (!sessionOpen) {
    raiseStopFlags();
    return;
  }
  if (endSearchLocked(true, monitorClockMs())) return;
  if (monitor.thread.joinable()) return;
  // A search without a timer gets a watcher of the first iteration's grace.
  try {
    TimerSeen seen;
    seen.softStop = seen.hardDeadline = true;
    monitor.thread = std::thread(TimeMonitor, TimeControl{}, sessionNumber.load(std::memory_order_relaxed), seen);
  } catch (const std::system_error&) {
    firstIterationCut = true;
    raiseStopFlags();
  }
}

void startTimeMonitor(TimeControl* tc) {
  std::lock_guard<std::mutex> lock(sessionLock);
  if (!sessionOpen || monitor.thread.joinable()) return;
  // Nothing left on the clock (or a ponderhit after the time ran out): the
  // search ends as soon as its first iteration is complete, and the timer
  // still watches that iteration's grace.
  const i32 deadline = (i32)((u32)tc->startMs + (u32)tc->hardStopMs);
  deadlineInGrace = elapsedMs(sessionOpenedMs, deadline) < FIRST_ITERATION_GRACE_MS;
  TimerSeen seen;
  if (watchLocked(*tc, monitorClockMs(), &seen)) return;
  try {
    monitor.thread = std::thread(TimeMonitor, *tc, sessionNumber.load(std::memory_order_relaxed), seen);
  } catch (const std::system_error&) {
    printLocked("#DEBUG Errore nella creazione del thread 1\n");
    exit(1);
  }
}
