#include "tuner/tunerinput.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "frontend/regularfile.h"
#include "tuner/tunerfiles.h"

namespace {

constexpr size_t BLOCK_SIZE = 1 << 16;
// The longest piece: a whole buffer but its terminating NUL.
constexpr size_t PIECE_MAX = TUNER_LINE_BUFFER - 1;

// Tops the block up until it holds a whole piece or the file has ended. The
// bytes not yet handed out move to the front first; they are fewer than a
// piece, so the move costs next to nothing against a block.
void refill(TunerInput& in) {
  memmove(in.block.get(), in.block.get() + in.at, in.end - in.at);
  in.end -= in.at;
  in.at = 0;
  while (in.end < PIECE_MAX && !in.ended) {
    ssize_t n = read(in.fd, in.block.get() + in.end, BLOCK_SIZE - in.end);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      in.ended = true;
    else
      in.end += (size_t)n;
  }
}

}  // namespace

TunerInput::TunerInput(const char* name) : block(new char[BLOCK_SIZE]) {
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
