// The system calls by which the tuner reads its inputs and writes and
// publishes its outputs. They are the system's own; a test puts one of its
// own in their place to make a read fail as a failing disk does, to make a
// filesystem one that cannot reserve room, or to send a signal at a chosen
// moment of a commit, as a user's kill would.
#pragma once

#include <sys/types.h>

struct TunerFileCalls {
  ssize_t (*read)(int fd, void* buffer, size_t length);
  ssize_t (*write)(int fd, const void* bytes, size_t length);
  int (*rename)(const char* from, const char* to);
  // Removes a temporary, also from a signal handler.
  int (*unlink)(const char* path);
  int (*fallocate)(int fd, int mode, off_t offset, off_t length);
};

extern TunerFileCalls tunerFileCalls;
