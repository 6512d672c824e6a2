#include "tablebase/decoder.h"

#include <new>

#include "tablebase/bytes.h"

namespace {

constexpr u32 PAIRS_CONSTANT = 0x80;  // flags bit: every value of the section is one constant

PairsHeader* allocatePairs(int lengths, u32 numSyms) {
  const size_t bytes = sizeof(PairsHeader) + sizeof(u32) * (size_t)lengths + numSyms;
  void* memory = ::operator new(bytes, std::nothrow);
  if (!memory) return nullptr;
  PairsHeader* d = new (memory) PairsHeader{};
  d->base = reinterpret_cast<u32*>(d + 1);
  d->symLen = reinterpret_cast<u8*>(d->base + lengths);
  return d;
}

inline int leftChild(const u8* w) { return w[0] | ((w[1] & 15) << 8); }
inline int rightChild(const u8* w) { return (w[1] >> 4) | (w[2] << 4); }

// A data word of a block. A stream may end within the last 31 bits of its
// block and still refill its lookahead from the next word; past the end of
// the file that word reads as zero bits, which never change the symbol.
inline u32 fetchWord(const u8* block, u64 at, u64 available) {
  if (at + 4 <= available) return readBe32(block + at);
  u32 w = 0;
  for (u64 i = at; i < at + 4; i++) w = (w << 8) | (i < available ? block[i] : 0);
  return w;
}

}  // namespace

// Fills symLen of every symbol reachable from `symbol`, children first. A
// file can name any 12-bit number as a child: children must be symbols of the
// section, a symbol must not contain itself, and no symbol may stand for more
// values than its length byte holds. Iterative, so a long chain of symbols
// costs no call depth. false on a damaged table.
bool egtbSymbolLength(PairsHeader* d, int symbol, u8* state) {
  enum : u8 { UNSEEN = 0, OPEN = 1, DONE = 2 };
  u16 stack[EGTB_MAX_SYMBOLS];
  int depth = 0;
  stack[depth++] = (u16)symbol;
  while (depth > 0) {
    const int s = stack[depth - 1];
    const u8* w = d->symPat + 3 * s;
    if (rightChild(w) == EGTB_LEAF) {
      d->symLen[s] = 0;
      state[s] = DONE;
      depth--;
      continue;
    }
    const int left = leftChild(w), right = rightChild(w);
    if ((u32)left >= d->numSyms || (u32)right >= d->numSyms) return false;
    state[s] = OPEN;
    if (state[left] == OPEN || state[right] == OPEN) return false;  // a cycle
    if (state[left] == UNSEEN) {
      stack[depth++] = (u16)left;
      continue;
    }
    if (state[right] == UNSEEN) {
      stack[depth++] = (u16)right;
      continue;
    }
    const int length = d->symLen[left] + d->symLen[right] + 1;
    if (length > 255) return false;
    d->symLen[s] = (u8)length;
    state[s] = DONE;
    depth--;
  }
  return true;
}

PairsHeader* egtbReadPairs(TableFile file, u64 at, u64 tableSize, u64 sizes[3], u64* next, u8* flags, int isWdl) {
  sizes[0] = sizes[1] = sizes[2] = 0;
  if (at >= file.size || file.size - at < 2) return nullptr;
  const u8* h = file.data + at;
  *flags = h[0];

  if (h[0] & PAIRS_CONSTANT) {
    PairsHeader* d = allocatePairs(0, 0);
    if (!d) return nullptr;
    d->idxBits = 0;
    d->minLen = isWdl ? h[1] : 0;
    d->tableSize = tableSize;
    d->mapEnd = file.data + file.size;
    *next = at + 2;
    return d;
  }

  if (file.size - at < 12) return nullptr;
  const int blockSize = h[1], idxBits = h[2], extraBlocks = h[3];
  const u64 realBlocks = readLe32(h + 4);
  const int maxLen = h[8], minLen = h[9];
  // Code lengths of 1 to 32 bits; an index entry covers 2 to 2^62 values; a
  // block of up to 2 GB.
  if (minLen < 1 || maxLen > 32 || minLen > maxLen) return nullptr;
  if (idxBits < 1 || idxBits > 62 || blockSize > 31) return nullptr;
  const int lengths = maxLen - minLen + 1;
  if (file.size - at < 12 + 2 * (u64)lengths) return nullptr;
  const u32 numSyms = readLe16(h + 10 + 2 * lengths);
  if (numSyms == 0 || numSyms > EGTB_MAX_SYMBOLS) return nullptr;
  const u64 headerBytes = 12 + 2 * (u64)lengths + 3 * (u64)numSyms + (numSyms & 1);
  if (file.size - at < headerBytes) return nullptr;

  PairsHeader* d = allocatePairs(lengths, numSyms);
  if (!d) return nullptr;
  d->blockSize = blockSize;
  d->idxBits = idxBits;
  d->minLen = minLen;
  d->maxLen = maxLen;
  d->offset = h + 10;
  d->symPat = h + 12 + 2 * lengths;
  d->numSyms = numSyms;
  d->tableSize = tableSize;
  d->indexEntries = (tableSize + (1ULL << idxBits) - 1) >> idxBits;
  d->sizeEntries = realBlocks + (u64)extraBlocks;
  d->realBlocks = realBlocks;
  d->mapEnd = file.data + file.size;
  *next = at + headerBytes;

  sizes[0] = 6 * d->indexEntries;
  sizes[1] = 2 * d->sizeEntries;
  sizes[2] = realBlocks << blockSize;

  u8 state[EGTB_MAX_SYMBOLS] = {};
  for (u32 s = 0; s < numSyms; s++)
    if (!state[s] && !egtbSymbolLength(d, (int)s, state)) {
      egtbFreePairs(d);
      return nullptr;
    }

  // Canonical code: base[j] is the first code of length minLen + j, left
  // aligned in 32 bits; the longest length starts at 0.
  d->base[lengths - 1] = 0;
  for (int j = lengths - 2; j >= 0; j--)
    d->base[j] = (d->base[j + 1] + readLe16(d->offset + 2 * j) - readLe16(d->offset + 2 * (j + 1))) / 2;
  for (int j = 0; j < lengths; j++) d->base[j] = (u32)((u64)d->base[j] << (32 - (minLen + j)));
  return d;
}

void egtbFreePairs(PairsHeader* pairs) {
  if (!pairs) return;
  pairs->~PairsHeader();
  ::operator delete(static_cast<void*>(pairs));
}

int egtbDecodeValue(const PairsHeader* d, u64 index) {
  if (index >= d->tableSize) return -1;
  if (d->idxBits == 0) return d->minLen;

  const u8* entry = d->indexTable + 6 * (index >> d->idxBits);
  u64 block = readLe32(entry);
  i64 lit = (i64)(index & ((1ULL << d->idxBits) - 1)) - (i64)(1ULL << (d->idxBits - 1)) + readLe16(entry + 4);
  if (block >= d->sizeEntries) return -1;
  if (lit < 0) {
    while (lit < 0) {
      if (block == 0) return -1;
      block--;
      lit += readLe16(d->sizeTable + 2 * block) + 1;
    }
  } else {
    while (lit > readLe16(d->sizeTable + 2 * block)) {
      lit -= readLe16(d->sizeTable + 2 * block) + 1;
      if (++block >= d->sizeEntries) return -1;
    }
  }
  if (block >= d->realBlocks) return -1;

  const u8* stream = d->blocks + (block << d->blockSize);
  const u64 available = (u64)(d->mapEnd - stream);
  u64 at = 0;  // next word of the stream
  u32 code = fetchWord(stream, at, available);
  at += 4;
  u32 next = 0;
  int bits = 0;  // valid bits in next
  u32 sym;
  for (;;) {
    int l = d->minLen;
    while (l < d->maxLen && code < d->base[l - d->minLen]) l++;
    sym = readLe16(d->offset + 2 * (l - d->minLen)) + ((code - d->base[l - d->minLen]) >> (32 - l));
    if (sym >= d->numSyms) return -1;
    if (lit < d->symLen[sym] + 1) break;
    lit -= d->symLen[sym] + 1;
    // Shift the code out and refill from the stream; 64-bit shifts, as a
    // code may be 32 bits long.
    code = (u32)((u64)code << l);
    if (bits < l) {
      if (bits > 0) {
        code |= (u32)((u64)next >> (32 - l));
        l -= bits;
      }
      next = fetchWord(stream, at, available);
      at += 4;
      bits = 32 - l;
    } else {
      bits -= l;
    }
    code |= (u32)((u64)next >> (32 - l));
    next = (u32)((u64)next << l);
  }

  while (d->symLen[sym] != 0) {
    const u8* w = d->symPat + 3 * sym;
    const u32 left = (u32)leftChild(w);
    if (lit < d->symLen[left] + 1) {
      sym = left;
    } else {
      lit -= d->symLen[left] + 1;
      sym = (u32)rightChild(w);
    }
  }
  return d->symPat[3 * sym];
}
