#include "tuner/tunerinput.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "frontend/regularfile.h"
#include "tuner/filecalls.h"
#include "tuner/tunerfiles.h"

namespace {

constexpr size_t BLOCK_SIZE = 1 << 16;
// The longest piece: a whole buffer but its terminating NUL.
constexpr size_t PIECE_MAX = TUNER_LINE_BUFFER - 1;

// Reads up to `length` bytes at `to`; 0 only at the end of the file. A read
// error is reported, never taken for the end: labels computed on part of a
// file would be published as if they were all of it.
size_t readBlock(TunerInput& in, char* to, size_t length) {
  for (;;) {
    const ssize_t n = tunerFileCalls.read(in.fd, to, length);
    if (n >= 0) return (size_t)n;
    if (errno != EINTR) exitCannotRead(in.name);
  }
}

// Tops the block up until it holds a whole piece or the file has ended. The
// bytes not yet handed out move to the front first; they are fewer than a
// piece, so the move costs next to nothing against a block. Kept out of
// line: once a block, it must not lay its register saves on every piece.
[[gnu::noinline]] void refill(TunerInput& in) {
  memmove(in.block.get(), in.block.get() + in.at, in.end - in.at);
  in.end -= in.at;
  in.at = 0;
  while (in.end < PIECE_MAX && !in.ended) {
    const size_t n = readBlock(in, in.block.get() + in.end, BLOCK_SIZE - in.end);
    if (n == 0)
      in.ended = true;
    else
      in.end += n;
  }
}

}  // namespace

TunerInput::TunerInput(const char* name) : name(name), block(new char[BLOCK_SIZE]) {
  const char* why = nullptr;
  fd = openRegularFile(name, &why);
  if (fd < 0) exitFileNotFound();
}

TunerInput::~TunerInput() { close(fd); }

size_t readTunerLine(TunerInput& in, char* line) {
  if (in.end - in.at < PIECE_MAX && !in.ended) refill(in);
  const char* start = in.block.get() + in.at;
  size_t available = in.end - in.at < PIECE_MAX ? in.end - in.at : PIECE_MAX;
  const char* lineFeed = static_cast<const char*>(memchr(start, '\n', available));
  size_t n = lineFeed ? (size_t)(lineFeed - start) + 1 : available;
  memcpy(line, start, n);
  line[n] = '\0';
  in.at += n;
  return n;
}

u64 countLineFeeds(const char* name) {
  TunerInput in(name);
  u64 count = 0;
  char* block = in.block.get();
  for (size_t n; (n = readBlock(in, block, BLOCK_SIZE)) > 0;)
    for (const char* at = block; (at = static_cast<const char*>(memchr(at, '\n', n - (size_t)(at - block))));
         at++)
      count++;
  return count;
}
