// A tuner input read by pieces of lines. The error functions read every line
// of "selected.csv" once per objective call, thousands of times in a tuning:
// the file is read in large blocks and each piece found with memchr, so the
// reading costs no more than a line read of the C library.
#pragma once

#include <cstddef>
#include <memory>

#include "board/types.h"

// Input lines are read with a buffer of this size: at most 254 characters
// per read, so a longer line arrives in pieces, each counted as a line.
constexpr int TUNER_LINE_BUFFER = 255;

// An input of the working directory, open for reading; closed with the
// record. Opening one that is not there or is not a regular file (a
// directory, FIFO or device) ends the process with exitFileNotFound.
struct TunerInput {
  explicit TunerInput(const char* name);
  ~TunerInput();
  TunerInput(const TunerInput&) = delete;
  TunerInput& operator=(const TunerInput&) = delete;

  const char* name;  // as the operation names it, for its messages
  int fd;
  std::unique_ptr<char[]> block;
  size_t at = 0;   // the first byte not yet handed out
  size_t end = 0;  // the end of the bytes read into the block
  bool ended = false;  // a read returned nothing: the end of the file
};

// Reads the next piece of a line into `line` (TUNER_LINE_BUFFER bytes): up
// to and including its line feed, at most 254 bytes, terminated by a NUL.
// Returns the bytes read, which may hold NUL bytes of their own; 0 at the
// end of the file. Only a read that returns nothing is the end: a read
// error (a failing disk or share) is no end of the labels, and ends the
// process with exitCannotRead, before any output is replaced.
size_t readTunerLine(TunerInput& in, char* line);

// The line feeds of a whole input, which must be there and be a regular
// file as for TunerInput; a read error ends the process as above.
u64 countLineFeeds(const char* name);
