#include "tuner/temporaryfiles.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tuner/filecalls.h"

namespace {

// The ".tmp" after the random letters of TEMPORARY_NAME.
constexpr int SUFFIX_LENGTH = 4;
// More than any operation has outputs at once.
constexpr int SLOTS = 8;

// The registry of existing temporaries. A signal handler reads it, so it is
// plain memory: a slot's path is complete before the slot is marked used.
struct Slot {
  std::atomic<bool> used{false};
  char path[PATH_MAX];
};
Slot slots[SLOTS];
int slotsUsed = 0;
// The process the temporaries belong to: a child forked meanwhile that
// exits must not remove them.
pid_t owner = 0;
struct sigaction previous[_NSIG];
bool taken[_NSIG];
bool exitHookSet = false;

// The one hand-over between the signal handlers and a commit. A handler
// that finds IDLE makes it ENDING before it removes a temporary, and a
// commit that finds ENDING renames nothing: whichever comes first, the
// outputs end all old or all new, however slowly the handler runs in
// another thread. ENDING stays, since the program is ending.
enum CommitState { IDLE, COMMITTING, ENDING };
std::atomic<int> state{IDLE};
// The first ending signal that came during a commit, set aside for when it
// is complete.
std::atomic<int> setAside{0};

// Whether the default action of a catchable signal ends the program. Linux
// numbers: every standard signal but those that stop the program, continue
// it or are ignored by default, and every real-time signal the C library
// leaves to programs (those below SIGRTMIN are its own).
bool endsTheProgram(int sig) {
  switch (sig) {
    case SIGKILL:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGCONT:
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
      return false;
    default:
      return (sig >= 1 && sig < 32) || (sig >= SIGRTMIN && sig <= SIGRTMAX);
  }
}

// The set of every signal that endsTheProgram.
sigset_t endingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig = 1; sig < _NSIG; sig++)
    if (endsTheProgram(sig)) sigaddset(&set, sig);
  return set;
}

// A signal the program raised by faulting: its instruction faults again as
// soon as the handler returns, so it cannot be set aside.
bool isFault(int sig, const siginfo_t* info) {
  const bool faultKind = sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE || sig == SIGTRAP ||
                         sig == SIGSYS;
  return faultKind && info && info->si_code > 0;
}

void removeAll() {
  if (getpid() != owner) return;
  for (Slot& slot : slots)
    if (slot.used.load()) tunerFileCalls.unlink(slot.path);
}

// Removes the temporaries and ends as the signal would have: its default
// action, raised again and delivered as soon as it is no longer blocked.
void endBy(int sig) {
  removeAll();
  signal(sig, SIG_DFL);
  raise(sig);
}

// Claims the end of the program for a signal: false while a commit runs.
bool claimEnding() {
  int seen = IDLE;
  return state.compare_exchange_strong(seen, ENDING) || seen == ENDING;
}

void onSignal(int sig, siginfo_t* info, void*) {
  if (isFault(sig, info)) {
    claimEnding();
    endBy(sig);
    return;
  }
  while (!claimEnding()) {
    int none = 0;
    setAside.compare_exchange_strong(none, sig);
    if (state.load() == COMMITTING) return;
    // The commit completed meanwhile, perhaps after its own look at the
    // signal set aside; whoever takes that signal acts on it.
    sig = setAside.exchange(0);
    if (!sig) return;
  }
  endBy(sig);
}

// The signals are set to remove the temporaries only while there are any,
// and only where they would end the program: an ignored one, or one with a
// handler of its own, stays as it is.
void takeSignals() {
  struct sigaction cleanup;
  memset(&cleanup, 0, sizeof cleanup);
  cleanup.sa_sigaction = onSignal;
  cleanup.sa_flags = SA_SIGINFO;
  sigfillset(&cleanup.sa_mask);
  for (int sig = 1; sig < _NSIG; sig++) {
    taken[sig] = false;
    if (!endsTheProgram(sig) || sigaction(sig, nullptr, &previous[sig]) != 0) continue;
    if (!(previous[sig].sa_flags & SA_SIGINFO) && previous[sig].sa_handler == SIG_DFL)
      taken[sig] = sigaction(sig, &cleanup, nullptr) == 0;
  }
}

void giveSignalsBack() {
  for (int sig = 1; sig < _NSIG; sig++)
    if (taken[sig]) sigaction(sig, &previous[sig], nullptr);
}

// Keeps the signals away from this thread while the registry changes, so a
// handler never sees it half changed.
class SignalsHeld {
 public:
  SignalsHeld() {
    const sigset_t held = endingSignals();
    pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

Slot* findSlot(const std::string& path) {
  for (Slot& slot : slots)
    if (slot.used.load() && path == slot.path) return &slot;
  return nullptr;
}

void release(Slot* slot) {
  if (!slot) return;
  slot->used.store(false);
  if (--slotsUsed == 0) giveSignalsBack();
}

}  // namespace

int createTemporaryFile(const std::string& folder, mode_t mode, std::string* path) {
  const std::string name = folder + TEMPORARY_NAME;
  if (name.size() >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return -1;
  }
  SignalsHeld held;
  Slot* slot = nullptr;
  for (Slot& s : slots)
    if (!s.used.load()) {
      slot = &s;
      break;
    }
  if (!slot) {
    errno = EMFILE;
    return -1;
  }
  memcpy(slot->path, name.c_str(), name.size() + 1);
  int fd = mkostemps(slot->path, SUFFIX_LENGTH, O_CLOEXEC);
  if (fd < 0) return -1;
  if (fchmod(fd, mode) != 0) {
    const int error = errno;
    close(fd);
    unlink(slot->path);
    errno = error;
    return -1;
  }
  if (!exitHookSet) exitHookSet = atexit(removeAll) == 0;
  if (slotsUsed++ == 0) {
    owner = getpid();
    takeSignals();
  }
  slot->used.store(true);
  *path = slot->path;
  return fd;
}

void keepTemporaryFile(const std::string& path) {
  SignalsHeld held;
  release(findSlot(path));
}

void removeTemporaryFile(const std::string& path) {
  SignalsHeld held;
  tunerFileCalls.unlink(path.c_str());
  release(findSlot(path));
}

CommitHeld::CommitHeld() {
  const sigset_t held = endingSignals();
  pthread_sigmask(SIG_BLOCK, &held, &before_);
  int idle = IDLE;
  if (state.compare_exchange_strong(idle, COMMITTING)) return;
  // A handler in another thread is removing the temporaries and will end
  // the program by its signal: nothing may be replaced, so every output
  // stays as it was. The signals are held here, so nothing wakes this.
  for (;;) pause();
}

CommitHeld::~CommitHeld() {
  state.store(IDLE);
  // One held in this thread is delivered here, and ends the program.
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  // One that another thread's handler set aside ends it now.
  if (const int sig = setAside.exchange(0)) {
    claimEnding();
    endBy(sig);
  }
}
