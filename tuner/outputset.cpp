#include "tuner/outputset.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "board/types.h"
#include "tuner/filecalls.h"
#include "tuner/temporaryfiles.h"
#include "tuner/tunerfiles.h"

namespace {

// The most links in a row the system follows (Linux's limit); more are a
// loop to it too.
constexpr int MAX_LINKS = 40;

// The bytes an output holds before it hands them to the system.
constexpr size_t HOLD_AT_MOST = 1 << 16;

// The folder part of a path, with its final '/'; empty for a bare name.
std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// What a plain fopen would give a new file.
mode_t newFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// A temporary file in the destination's folder, so that the rename that
// completes it stays within one filesystem and cannot fail for want of room.
// It takes the mode the destination has, or a new file would have, since the
// rename hands it over under the destination's name. -1 on failure.
int createTemporary(PendingOutput& out, mode_t mode) {
  return createTemporaryFile(folderOf(out.destination), mode, &out.temporary);
}

// Opens the destination for writing as a plain write would, but without
// truncating it, and without waiting, so that a FIFO without a reader fails
// at once instead of hanging the operation. Whatever a write would refuse (a
// read-only file, an immutable or append-only one, a directory) refuses here,
// before anything is written. A destination not there yet, or a regular
// one, gets a temporary; any other is written directly. -1 on failure.
int prepareOutput(PendingOutput& out) {
  int fd = open(out.destination.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? createTemporary(out, newFileMode()) : -1;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return -1;
  }
  if (S_ISREG(st.st_mode)) {
    close(fd);
    return createTemporary(out, st.st_mode & 0777);
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// Writes every byte, or returns the errno of the failure. SIGPIPE and
// SIGXFSZ are held back meanwhile: a FIFO whose reader has gone (EPIPE) and
// a file grown to the size limit of `ulimit -f` (EFBIG) are write errors to
// report, not a silent end of the program.
int writeAll(int fd, const char* bytes, size_t length) {
  sigset_t writeSignals, before;
  sigemptyset(&writeSignals);
  sigaddset(&writeSignals, SIGPIPE);
  sigaddset(&writeSignals, SIGXFSZ);
  pthread_sigmask(SIG_BLOCK, &writeSignals, &before);
  int error = 0;
  while (length > 0) {
    ssize_t n = tunerFileCalls.write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that takes nothing without a reason is a full device.
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    bytes += n;
    length -= (size_t)n;
  }
  if (error == EPIPE || error == EFBIG) {
    // The signal the failed write raised is taken here, so that it does not
    // end the program once it is let through.
    sigset_t raised;
    sigemptyset(&raised);
    sigaddset(&raised, error == EPIPE ? SIGPIPE : SIGXFSZ);
    const timespec now = {0, 0};
    sigtimedwait(&raised, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return error;
}

// Gives back the blocks reserved past the end of a file that is to be
// overwritten in place: a truncation to the size it has drops them. False
// when it cannot, which leaves the content as it was all the same.
bool giveBackPastEnd(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fd, st.st_size) == 0;
}

void discardOutputs(OutputSet& set) {
  for (PendingOutput& out : set.outputs) {
    if (out.fd >= 0) close(out.fd);
    if (out.overwrite >= 0 && out.reservedPastEnd) giveBackPastEnd(out.overwrite);
    if (out.overwrite >= 0) close(out.overwrite);
    out.fd = out.overwrite = -1;
    if (!out.temporary.empty()) removeTemporaryFile(out.temporary);
    out.temporary.clear();
  }
}

[[noreturn]] void failOutputs(OutputSet& set, const char* name, int error) {
  discardOutputs(set);
  errno = error;
  exitCannotWrite(name);
}

// An in-place overwrite that fails once it has started has left the
// destination part new: its temporary, the only whole copy of the new
// content (hours of labels), is kept and named.
[[noreturn]] void failKeepingTemporary(OutputSet& set, PendingOutput& out, int error) {
  const std::string kept = out.temporary;
  keepTemporaryFile(kept);
  out.temporary.clear();
  discardOutputs(set);
  errno = error;
  exitCannotWrite(out.name, kept.c_str());
}

bool isRegularFile(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Hands the bytes held for an output to the system.
void flushOutput(OutputSet& set, PendingOutput& out) {
  const int error = writeAll(out.fd, out.held.data(), out.held.size());
  out.held.clear();
  if (error) failOutputs(set, out.name, error);
}

// Flushes an output; a temporary is also synced, so that what the rename
// publishes is on the disk and not only in the page cache.
void completeOutput(OutputSet& set, PendingOutput& out) {
  flushOutput(set, out);
  // A file system that cannot sync (EINVAL) has nothing more to write.
  if (!out.temporary.empty() && fsync(out.fd) != 0 && errno != EINVAL) failOutputs(set, out.name, errno);
}

// Closes a descriptor of an output. It is gone after close whatever close
// returns; EINTR is no failure of the write.
void closeOrFail(OutputSet& set, PendingOutput& out, int& fd) {
  const int closing = fd;
  fd = -1;
  if (close(closing) != 0 && errno != EINTR) failOutputs(set, out.name, errno);
}

// Gives the temporary the destination's owner, group and mode, so that the
// rename hands over what a plain write keeps: a root run in a user's folder
// leaves the user's files the user's, and a file of a shared group stays in
// that group. False when the runner may not give them.
bool takeOwnerAndMode(int temporary, const struct stat& destination) {
  struct stat st;
  if (fstat(temporary, &st) != 0) return false;
  const uid_t owner = destination.st_uid == st.st_uid ? (uid_t)-1 : destination.st_uid;
  const gid_t group = destination.st_gid == st.st_gid ? (gid_t)-1 : destination.st_gid;
  if ((owner != (uid_t)-1 || group != (gid_t)-1) && fchown(temporary, owner, group) != 0) return false;
  return fchmod(temporary, destination.st_mode & 0777) == 0;
}

// Whether the temporary can be renamed over the destination open on `fd`,
// leaving it as a plain write would have. It cannot replace a mount point,
// such as a file bind-mounted into the folder as a container's single-file
// volume is (EBUSY), nor, in a folder with the sticky bit such as /tmp,
// another user's file in another user's folder (EPERM); and it must not
// replace a file with more than one name, whose other names would keep the
// old content, nor one whose owner and group the temporary cannot be given.
// What is no regular file (any more) is written in place as a device is.
bool renameCanReplace(const PendingOutput& out, int fd) {
  struct stat st, folder;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1) return false;
  const std::string folderPath = folderOf(out.destination);
  if (stat(folderPath.empty() ? "." : folderPath.c_str(), &folder) == 0) {
    if (folder.st_dev != st.st_dev) return false;
    const uid_t me = geteuid();
    if ((folder.st_mode & S_ISVTX) && me != 0 && st.st_uid != me && folder.st_uid != me) return false;
  }  // else the rename will say what became of the folder
  // A file bind-mounted from the folder's own filesystem has its device.
  struct statx sx;
  if (statx(fd, "", AT_EMPTY_PATH, 0, &sx) == 0 && (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
      (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT))
    return false;
  return takeOwnerAndMode(out.fd, st);
}

// Every check that can be made before the first rename, on the destination
// as it is now, hours after it was prepared: a folder that no longer lets
// the temporary be renamed into it, or a destination that a write would now
// refuse, fails before anything is replaced. A destination that a rename
// cannot replace is kept open in out.overwrite, to be written in place.
void checkBeforeRename(OutputSet& set, PendingOutput& out) {
  const std::string folder = folderOf(out.destination);
  if (faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    failOutputs(set, out.name, errno);
  int fd = open(out.destination.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return;
  if (fd < 0) failOutputs(set, out.name, errno);
  if (renameCanReplace(out, fd)) {
    close(fd);
    return;
  }
  out.overwrite = fd;
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// The filesystem blocks a file of `size` bytes fills.
u64 blocksFor(off_t size, u64 blockSize) { return ((u64)size + blockSize - 1) / blockSize; }

// Whether a failed reservation says only that the filesystem cannot
// reserve, not that there is no room.
bool cannotReserve(int error) { return error == EOPNOTSUPP || error == ENOSYS || error == EINVAL; }

// Every in-place overwrite must have room for all it writes before the
// first one starts, since one that runs out of room is left part written.
// A count of free blocks cannot promise that: ext4 keeps blocks back from
// root too, and a file with holes needs blocks its size does not show. So
// each destination's new length is reserved, past its end without changing
// its size; a failure gives back what was reserved past each end and leaves
// every content as it was. A filesystem that cannot reserve is counted
// instead, conservatively: the blocks the destination really holds against
// a user's free blocks, also for root, the overwrites on one filesystem
// together, since each may fit alone where all of them do not.
void reserveRoomForOverwrites(OutputSet& set) {
  struct Filesystem {
    dev_t device;
    u64 needed;  // blocks
  };
  std::vector<Filesystem> counted;
  for (PendingOutput& out : set.outputs) {
    if (out.overwrite < 0) continue;
    struct stat now, written;
    if (fstat(out.overwrite, &now) != 0 || !S_ISREG(now.st_mode) || fstat(out.fd, &written) != 0 ||
        written.st_size == 0)
      continue;
    // Marked before the call: one that fails may keep part of what it
    // reserved (ext4 does).
    out.reservedPastEnd = written.st_size > now.st_size;
    int result;
    while ((result = tunerFileCalls.fallocate(out.overwrite, FALLOC_FL_KEEP_SIZE, 0, written.st_size)) != 0 &&
           errno == EINTR) {
    }
    if (result == 0) continue;
    if (!cannotReserve(errno)) failOutputs(set, out.name, errno);
    out.reservedPastEnd = false;
    struct statvfs room;
    if (fstatvfs(out.overwrite, &room) != 0 || room.f_frsize == 0) continue;
    const u64 held = (u64)now.st_blocks * 512 / room.f_frsize;
    const u64 needed = blocksFor(written.st_size, room.f_frsize);
    if (needed <= held) continue;
    Filesystem* fs = nullptr;
    for (Filesystem& f : counted)
      if (f.device == now.st_dev) fs = &f;
    if (!fs) fs = &counted.emplace_back(Filesystem{now.st_dev, 0});
    fs->needed += needed - held;
    if (fs->needed > room.f_bavail) failOutputs(set, out.name, ENOSPC);
  }
}

// Writes the temporary's bytes over a destination that a rename cannot
// replace, from its start, cuts a regular one to their length and syncs it;
// then the temporary is removed. Once the first byte is written, a failure
// keeps the temporary (failKeepingTemporary).
void overwriteInPlace(OutputSet& set, PendingOutput& out) {
  const bool regular = isRegularFile(out.overwrite);
  if (lseek(out.fd, 0, SEEK_SET) != 0) failOutputs(set, out.name, errno);
  std::vector<char> block(HOLD_AT_MOST);
  off_t length = 0;
  for (ssize_t n; (n = tunerFileCalls.read(out.fd, block.data(), block.size())) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && length == 0) failOutputs(set, out.name, errno);
    if (n < 0) failKeepingTemporary(set, out, errno);
    if (int error = writeAll(out.overwrite, block.data(), (size_t)n)) failKeepingTemporary(set, out, error);
    length += n;
  }
  if (regular && ftruncate(out.overwrite, length) != 0) failKeepingTemporary(set, out, errno);
  if (regular && fsync(out.overwrite) != 0 && errno != EINVAL) failKeepingTemporary(set, out, errno);
  for (int* fd : {&out.overwrite, &out.fd}) {
    const int closing = *fd;
    *fd = -1;
    if (close(closing) != 0 && errno != EINTR) failKeepingTemporary(set, out, errno);
  }
  removeTemporaryFile(out.temporary);
  out.temporary.clear();
}

// Makes the renames themselves durable; a folder that cannot be synced
// loses nothing that was written.
void syncFolder(const std::string& path) {
  std::string folder = folderOf(path);
  int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

OutputSet::~OutputSet() { discardOutputs(*this); }

bool followLinks(const char* name, std::string* path) {
  *path = name;
  for (int hops = 0;; hops++) {
    struct stat st;
    if (lstat(path->c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    if (hops == MAX_LINKS) return false;
    char target[PATH_MAX];
    ssize_t n = readlink(path->c_str(), target, sizeof target);
    if (n <= 0 || n == (ssize_t)sizeof target) return false;
    std::string next(target, (size_t)n);
    // A relative target is relative to the folder of the link.
    *path = next[0] == '/' ? next : folderOf(*path) + next;
  }
}

OutputSet openOutputs(std::initializer_list<const char*> names) {
  OutputSet set;
  set.outputs.reserve(names.size());
  for (const char* name : names) {
    set.outputs.push_back({name, std::string(), std::string(), -1, std::string(), -1});
    PendingOutput& out = set.outputs.back();
    if (followLinks(name, &out.destination)) out.fd = prepareOutput(out);
    if (out.fd < 0) {
      discardOutputs(set);
      exitFileNotFound();
    }
  }
  return set;
}

void writeOutput(OutputSet& set, size_t which, const char* bytes, size_t length) {
  PendingOutput& out = set.outputs[which];
  out.held.append(bytes, length);
  if (out.held.size() >= HOLD_AT_MOST) flushOutput(set, out);
}

void writeOutputText(OutputSet& set, size_t which, const char* text) {
  writeOutput(set, which, text, strlen(text));
}

void commitOutputs(OutputSet& set) {
  for (PendingOutput& out : set.outputs)
    if (out.temporary.empty()) {
      completeOutput(set, out);
      closeOrFail(set, out, out.fd);
    }
  for (PendingOutput& out : set.outputs)
    if (!out.temporary.empty()) completeOutput(set, out);
  for (PendingOutput& out : set.outputs)
    if (!out.temporary.empty()) checkBeforeRename(set, out);
  // A FIFO or a device put in a destination's place meanwhile is written
  // now, as the direct outputs were, with the signals free: its reader may
  // never read, and a write that waits for it must not keep them waiting.
  for (PendingOutput& out : set.outputs)
    if (out.overwrite >= 0 && !isRegularFile(out.overwrite)) overwriteInPlace(set, out);
  reserveRoomForOverwrites(set);
  // From here to the last rename a signal would leave some outputs new and
  // the others old, or a file overwritten in place half new: it waits until
  // the commit is complete.
  CommitHeld held;
  for (PendingOutput& out : set.outputs)
    if (out.overwrite >= 0) overwriteInPlace(set, out);
  for (PendingOutput& out : set.outputs) {
    if (out.temporary.empty()) continue;
    closeOrFail(set, out, out.fd);
    if (tunerFileCalls.rename(out.temporary.c_str(), out.destination.c_str()) != 0)
      failOutputs(set, out.name, errno);
    keepTemporaryFile(out.temporary);
    out.temporary.clear();
    syncFolder(out.destination);
  }
}
