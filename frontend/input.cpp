/*
 * Reads standard input in blocks into one static buffer and hands out one line per call. Bytes
 * that follow a newline stay in the buffer for the next call. Each line takes the arrival time of
 * the block that supplied its end.
 */
#include "frontend/input.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "search/timecontrol.h"

// Plain zero-initialised storage: nothing runs before main.
static char inputBuffer[65536];
static size_t inputPos, inputLen;
static bool inputEnded;
// Taken as soon as read() returns, before anything else can delay it.
static i32 bufferArrivalMs, lineArrivalMs;

i32 lastInputLineArrivalMs() { return lineArrivalMs; }

bool readInputLine(std::string& line) {
  line.clear();
  for (;;) {
    if (inputPos == inputLen) {
      // Once input has ended, no further read is made, and n = 0 leads to the end branch.
      ssize_t n = inputEnded ? 0 : read(0, inputBuffer, sizeof inputBuffer);
      // A read interrupted by a signal is tried again.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        inputEnded = true;
        // Bytes left without a final newline are still returned as a line, and only an empty
        // remainder gives false.
        if (line.empty()) return false;
        break;
      }
      bufferArrivalMs = getTimeMs();
      inputPos = 0;
      inputLen = (size_t)n;
    }
    const char* start = inputBuffer + inputPos;
    const char* nl = (const char*)memchr(start, '\n', inputLen - inputPos);
    if (nl) {
      line.append(start, (size_t)(nl - start));
      inputPos += (size_t)(nl - start) + 1;
      break;
    }
    line.append(start, inputLen - inputPos);
    inputPos = inputLen;
  }
  lineArrivalMs = bufferArrivalMs;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}
