// The decoder of one table section: the canonical prefix code of its pairs
// header, and the lookup of a stored value by index. Every field of the file
// is checked once here, when the header is read, so that the lookup of the
// search needs only the few range checks that depend on the index.
#pragma once

#include "board/types.h"

// Symbol numbers are 12 bits wide and 4095 marks a leaf.
constexpr int EGTB_MAX_SYMBOLS = 4096;
constexpr int EGTB_LEAF = 4095;

// One section's decoder header. One allocation holds the record, `base` and
// `symLen`; release it with egtbFreePairs.
struct PairsHeader {
  const u8* indexTable;  // 6-byte entries: u32 block, u16 position
  const u8* sizeTable;   // one u16 per block: values in the block - 1
  const u8* blocks;      // first data block
  const u8* offset;      // u16 per code length minLen..maxLen
  u8* symLen;            // per symbol, values it stands for - 1
  const u8* symPat;      // 3 bytes per symbol
  i32 blockSize;         // log2 of a block's bytes
  i32 idxBits;           // log2 of the values per index entry; 0 = constant section
  i32 minLen;            // shortest code length; the value of a constant section
  i32 maxLen;
  u32* base;             // [len - minLen]: smallest left-aligned code of that length
  u32 numSyms;
  u64 tableSize;         // indices of the section
  u64 indexEntries;
  u64 sizeEntries;       // real blocks + extra blocks
  u64 realBlocks;
  const u8* mapEnd;      // one past the mapped file
};

// A span of the mapped file, for the bounds checks of the parses.
struct TableFile {
  const u8* data;
  u64 size;
};

// Parses the pairs header at `at` of a section of tableSize indices. On
// success returns the header (owned by the caller), the byte sizes of the
// section's index table, size table and data (sizes[0..2]), the offset of the
// next header (*next) and the flags byte (*flags). A header that does not fit
// the file or whose code is damaged gives null.
PairsHeader* egtbReadPairs(TableFile file, u64 at, u64 tableSize, u64 sizes[3], u64* next, u8* flags, int isWdl);
void egtbFreePairs(PairsHeader* pairs);

// The stored value at `index` of the section, or -1 when the index is not
// below the section's size or the data it leads to does not hold a value.
int egtbDecodeValue(const PairsHeader* pairs, u64 index);
