// Multi-byte fields of a mapped table file. The file may place any field at
// any offset, so fields are copied out byte-wise instead of read through a
// cast pointer; the compiler turns each helper into one load.
#pragma once

#include <cstring>

#include "board/types.h"

inline u16 readLe16(const u8* p) {
  u8 b[2];
  std::memcpy(b, p, 2);
  return (u16)(b[0] | (b[1] << 8));
}

inline u32 readLe32(const u8* p) {
  u8 b[4];
  std::memcpy(b, p, 4);
  return (u32)b[0] | ((u32)b[1] << 8) | ((u32)b[2] << 16) | ((u32)b[3] << 24);
}

inline u32 readBe32(const u8* p) {
  u8 b[4];
  std::memcpy(b, p, 4);
  return ((u32)b[0] << 24) | ((u32)b[1] << 16) | ((u32)b[2] << 8) | (u32)b[3];
}
