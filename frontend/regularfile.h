// Opening a file that the engine only reads (book, configuration, tablebase
// and tuner inputs): only a regular file is ever opened. A FIFO would block
// the open, and then every read, until a writer came; a device such as
// /dev/zero never ends; a directory has nothing to read. Each of these is
// handled by the callers as a file that is not there.
#pragma once

#include <cstdio>

// Opens path read-only when it is a regular file. The open never blocks, and
// the type is checked again on the opened descriptor, so a path swapped for a
// FIFO after the first check cannot slip through. Returns the descriptor
// (blocking mode restored), or -1 with the reason in *why.
int openRegularFile(const char* path, const char** why);

// The same as a stdio stream opened "rb"; null with the reason in *why.
FILE* fopenRegularFile(const char* path, const char** why);

// True when the open descriptor is a regular file.
bool isRegularFile(int fd);
