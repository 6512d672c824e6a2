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

namespace {

// The ".tmp" after the random letters of TEMPORARY_NAME.
constexpr int SUFFIX_LENGTH = 4;
// More than any operation has outputs at once.
constexpr int SLOTS = 8;
constexpr int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr int SIGNAL_COUNT = sizeof CLEANUP_SIGNALS / sizeof CLEANUP_SIGNALS[0];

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
struct sigaction previous[SIGNAL_COUNT];
bool exitHookSet = false;

void removeAll() {
  if (getpid() != owner) return;
  for (Slot& slot : slots)
    if (slot.used.load()) unlink(slot.path);
}

void onSignal(int sig) {
  removeAll();
  // Ends as the signal would have: its default action, raised again and
  // delivered as soon as this handler returns.
  signal(sig, SIG_DFL);
  raise(sig);
}

// The signals are set to remove the temporaries only while there are any,
// and only where they would end the program: an ignored one stays ignored.
void takeSignals() {
  struct sigaction cleanup;
  memset(&cleanup, 0, sizeof cleanup);
  cleanup.sa_handler = onSignal;
  sigfillset(&cleanup.sa_mask);
  for (int i = 0; i < SIGNAL_COUNT; i++) {
    sigaction(CLEANUP_SIGNALS[i], nullptr, &previous[i]);
    if (previous[i].sa_handler == SIG_DFL) sigaction(CLEANUP_SIGNALS[i], &cleanup, nullptr);
  }
}

void giveSignalsBack() {
  for (int i = 0; i < SIGNAL_COUNT; i++) sigaction(CLEANUP_SIGNALS[i], &previous[i], nullptr);
}

// Keeps the signals away from this thread while the registry changes, so a
// handler never sees it half changed.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : CLEANUP_SIGNALS) sigaddset(&held, sig);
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
  unlink(path.c_str());
  release(findSlot(path));
}
