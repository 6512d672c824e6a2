// PolyGlot book: the key of a position, the file lookup and the move text.
#include "frontend/book.h"

#include <sys/types.h>

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "frontend/regularfile.h"
#include "frontend/state.h"

namespace {

// Piece letters in the order of the key table's 64-key blocks.
constexpr const char* BOOK_PIECE_LETTERS = "pPnNbBrRqQkK";

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using BookFile = std::unique_ptr<FILE, FileCloser>;

// An open book: entries are addressed by index, never past the last whole
// entry, so a partial tail is ignored and offsets are 64-bit.
struct BookReader {
  FILE* file;
  i64 count;  // whole entries in the file

  bool read(i64 index, BookEntry* e) const {
    if (index < 0 || index >= count) return false;
    if (fseeko(file, static_cast<off_t>(index) * BOOK_ENTRY_BYTES, SEEK_SET) != 0) return false;
    return bookReadEntry(file, e) == 0;
  }
};

bool openReader(FILE* f, BookReader* r) {
  r->file = f;
  r->count = 0;
  if (fseeko(f, 0, SEEK_END) != 0) return false;
  const off_t size = ftello(f);
  if (size < 0) return false;
  r->count = static_cast<i64>(size) / BOOK_ENTRY_BYTES;
  return true;
}

// Index of the first entry whose key is not below `key` (the last entry when
// every key is below it), that entry in *e; -1 for a book without entries.
i64 findFirstEntry(const BookReader& r, u64 key, BookEntry* e) {
  i64 last = r.count - 1;
  if (last < 0 || !r.read(last, e)) {
    *e = BookEntry{key + 1, 0, 0, 0};  // matches no key
    return -1;
  }
  i64 first = -1;
  while (last - first != 1) {
    const i64 middle = (first + last) / 2;
    BookEntry probe;
    if (!r.read(middle, &probe)) {
      *e = BookEntry{key + 1, 0, 0, 0};
      return -1;
    }
    if (key <= probe.key) {
      last = middle;
      *e = probe;
    } else {
      first = middle;
    }
  }
  return last;
}

enum class Lookup { Found, NoKey, TooMany };

// Reads the entries of `key` in file order into list (room for
// BOOK_MAX_CANDIDATES); *count gets their number.
Lookup collectCandidates(FILE* f, u64 key, BookEntry* list, int* count) {
  *count = 0;
  BookReader reader;
  if (!openReader(f, &reader)) return Lookup::NoKey;
  BookEntry entry;
  i64 index = findFirstEntry(reader, key, &entry);
  if (index < 0 || entry.key != key) return Lookup::NoKey;
  list[(*count)++] = entry;
  while (reader.read(++index, &entry) && entry.key == key) {
    if (*count == BOOK_MAX_CANDIDATES) return Lookup::TooMany;
    list[(*count)++] = entry;
  }
  return Lookup::Found;
}

}  // namespace

u64 bookKeyFromFen(const char* fen) {
  char board[73] = "";
  char side = 0;
  char castle[5] = "-";
  char ep[3] = "-";
  std::sscanf(fen, "%72s %c %4s %2s", board, &side, castle, ep);

  // pieces[row][file]: kind index into BOOK_PIECE_LETTERS, -1 for empty.
  int pieces[8][8];
  for (auto& row : pieces)
    for (int& sq : row) sq = -1;
  int row = 7, file = 0;
  for (const char* c = board; *c && row >= 0; ++c) {
    if (*c == '/') {
      --row;
      file = 0;
    } else if (*c >= '1' && *c <= '8') {
      file += *c - '0';
    } else if (const char* letter = std::strchr(BOOK_PIECE_LETTERS, *c); letter) {
      if (file < 8) pieces[row][file] = static_cast<int>(letter - BOOK_PIECE_LETTERS);
      ++file;
    }
  }

  u64 key = 0;
  for (int r = 0; r < 8; ++r)
    for (int f = 0; f < 8; ++f)
      if (pieces[r][f] >= 0) key ^= bookRandomKeys[64 * pieces[r][f] + 8 * r + f];

  for (const char* c = castle; *c; ++c) {
    if (*c == 'K') key ^= bookRandomKeys[BOOK_KEY_CASTLE + 0];
    if (*c == 'Q') key ^= bookRandomKeys[BOOK_KEY_CASTLE + 1];
    if (*c == 'k') key ^= bookRandomKeys[BOOK_KEY_CASTLE + 2];
    if (*c == 'q') key ^= bookRandomKeys[BOOK_KEY_CASTLE + 3];
  }

  // The en-passant key counts only when a pawn of the side to move stands
  // beside the pawn that has just advanced two squares.
  if (ep[0] >= 'a' && ep[0] <= 'h') {
    const int epFile = ep[0] - 'a';
    const int pawnRow = side == 'b' ? 3 : 4;
    const int pawn = side == 'b' ? 0 : 1;  // 'p' or 'P'
    const bool left = epFile > 0 && pieces[pawnRow][epFile - 1] == pawn;
    const bool right = epFile < 7 && pieces[pawnRow][epFile + 1] == pawn;
    if (left || right) key ^= bookRandomKeys[BOOK_KEY_EP + epFile];
  }

  if (side == 'w') key ^= bookRandomKeys[BOOK_KEY_TURN];
  return key;
}

int bookReadEntry(FILE* f, BookEntry* e) {
  u8 bytes[BOOK_ENTRY_BYTES];
  for (u8& b : bytes) {
    const int c = std::fgetc(f);
    if (c == EOF) return 1;
    b = static_cast<u8>(c);
  }
  auto bigEndian = [&](int at, int n) {
    u64 v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | bytes[at + i];
    return v;
  };
  e->key = bigEndian(0, 8);
  e->move = static_cast<u16>(bigEndian(8, 2));
  e->weight = static_cast<u16>(bigEndian(10, 2));
  e->learn = static_cast<u32>(bigEndian(12, 4));
  return 0;
}

void bookMoveToText(char* buf, u16 move) {
  const int from = (move >> 6) & 63;
  const int to = move & 63;
  const int promotion = (move >> 12) & 7;
  buf[0] = static_cast<char>('a' + from % 8);
  buf[1] = static_cast<char>('1' + from / 8);
  buf[2] = static_cast<char>('a' + to % 8);
  buf[3] = static_cast<char>('1' + to / 8);
  // Promotion codes 5 to 7 are not defined by the format: no promotion.
  if (promotion >= 1 && promotion <= 4) {
    buf[4] = " nbrq"[promotion];
    buf[5] = '\0';
  } else {
    buf[4] = '\0';
  }

  // The format stores castling as the king taking its own rook.
  static constexpr const char* CASTLING[4][2] = {
      {"e1h1", "e1g1"}, {"e1a1", "e1c1"}, {"e8h8", "e8g8"}, {"e8a8", "e8c8"}};
  for (const auto& c : CASTLING)
    if (std::strcmp(buf, c[0]) == 0) std::memcpy(buf, c[1], 4);
}

int bookProbe(const char* fileName, char* moveText, const char* fen) {
  const u64 key = bookKeyFromFen(fen);
  const char* why = "";
  BookFile file(fopenRegularFile(fileName, &why));
  if (!file) {
    engineState.bookEnabled = 0;  // no later search asks again in this run
    return 1;
  }
  BookEntry candidates[BOOK_MAX_CANDIDATES];
  int count = 0;
  const Lookup result = collectCandidates(file.get(), key, candidates, &count);
  if (result == Lookup::NoKey) return 1;
  if (result == Lookup::TooMany) {
    std::printf("#DEBUG: Too many moves in this position (max=%d)\n", BOOK_MAX_CANDIDATES);
    return 1;
  }
  int chosen = 0;
  if (engineState.randBook) {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    chosen = std::rand() % count;
  }
  bookMoveToText(moveText, candidates[chosen].move);
  return 0;
}

int bookPrintMoves(const char* fileName, const char* fen) {
  const u64 key = bookKeyFromFen(fen);
  const char* why = "";
  BookFile file(fopenRegularFile(fileName, &why));
  if (!file) {
    std::fprintf(stderr, "%s: %s\n", fileName, why);  // as perror would write it
    return 1;
  }
  BookEntry candidates[BOOK_MAX_CANDIDATES];
  int count = 0;
  const Lookup result = collectCandidates(file.get(), key, candidates, &count);
  if (result == Lookup::NoKey) {
    std::printf("%" PRIu64 ": No such key\n", key);
    return 1;
  }
  if (result == Lookup::TooMany) {
    std::printf("Too many moves in this position (max=%d)\n", BOOK_MAX_CANDIDATES);
    return 1;
  }
  u32 total = 0;
  for (int i = 0; i < count; ++i) total += candidates[i].weight;
  for (int i = 0; i < count; ++i) {
    char text[6];
    bookMoveToText(text, candidates[i].move);
    // All weights 0: print 0.00 rather than 0/0.
    const double percent = total ? static_cast<double>(candidates[i].weight) / total * 100.0 : 0.0;
    std::printf("move=%s weight=%5.2f%%\n", text, percent);
  }
  return 0;
}
