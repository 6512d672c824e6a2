/*
 * Opens a path for reading only when it is a regular file. On success it returns a descriptor or a
 * stdio stream, and on failure it sets *why to a reason text.
 */
#include "frontend/regularfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
constexpr const char* NOT_REGULAR = "Not a regular file";
}

int openRegularFile(const char* path, const char** why) {
  struct stat st;
  // Checking the type before open keeps a FIFO from blocking the open.
  if (stat(path, &st) != 0) {
    *why = std::strerror(errno);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    *why = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : NOT_REGULAR;
    return -1;
  }
  // O_NONBLOCK keeps open from blocking if a FIFO takes the path's place after the stat. The fstat
  // below then checks the object that was actually opened.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *why = std::strerror(errno);
    return -1;
  }
  if (!isRegularFile(fd)) {
    close(fd);
    *why = NOT_REGULAR;
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  // Blocking mode is restored so that later reads behave as usual.
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

bool isRegularFile(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

FILE* fopenRegularFile(const char* path, const char** why) {
  const int fd = openRegularFile(path, why);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "rb");
  if (!f) {
    *why = std::strerror(errno);
    close(fd);
  }
  return f;
}
