// Bit operations on 64-bit boards. The bit count is the POPCNT instruction in
// the bmi2 and popcnt programs and a portable parallel sum in the generic one.
#pragma once

#include "board/types.h"

#if defined(TARVELION_USE_PEXT)
#include <immintrin.h>
#endif

inline int popCount(u64 b) {
#if defined(TARVELION_USE_POPCNT)
  return __builtin_popcountll(b);
#else
  b = b - ((b >> 1) & 0x5555555555555555ULL);
  b = (b & 0x3333333333333333ULL) + ((b >> 2) & 0x3333333333333333ULL);
  b = (b + (b >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return (int)((b * 0x0101010101010101ULL) >> 56);
#endif
}

// Index of the lowest set bit; b must not be empty.
inline int lsb(u64 b) { return __builtin_ctzll(b); }
inline u64 clearLsb(u64 b) { return b & (b - 1); }
inline u64 squareBit(int sq) { return 1ULL << sq; }

#if defined(TARVELION_USE_PEXT)
inline u64 pext(u64 value, u64 mask) { return _pext_u64(value, mask); }
#endif
