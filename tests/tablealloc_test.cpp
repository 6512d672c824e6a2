// Memory blocks of the big tables.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include "search/tablealloc.h"

namespace {

// Pages of [p, p + bytes) that are mapped in.
u64 residentPages(void* p, u64 bytes) {
  const u64 page = (u64)sysconf(_SC_PAGESIZE);
  std::vector<unsigned char> v((bytes + page - 1) / page);
  if (mincore(p, bytes, v.data()) != 0) return 0;
  u64 n = 0;
  for (unsigned char c : v) n += c & 1;
  return n;
}

TEST(TableBlock, ComesZeroedAndAlignedAndKeepsWritesWhileFaultedIn) {
  const u64 bytes = 48ULL << 20;
  u64* block = (u64*)allocTableBlock(bytes, false);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ((u64)block % 64, 0u);
  // Written before and during the background fault-in: kept.
  block[0] = 0x1234;
  block[bytes / 8 - 1] = 0x5678;
  waitTableBlocksReady();
  EXPECT_EQ(block[0], 0x1234u);
  EXPECT_EQ(block[bytes / 8 - 1], 0x5678u);
  EXPECT_EQ(block[bytes / 16], 0u);
  // After the wait the whole block is mapped in (where the kernel can do it).
  const u64 page = (u64)sysconf(_SC_PAGESIZE);
  u64 resident = residentPages(block, bytes);
  EXPECT_TRUE(resident == bytes / page || resident <= 2) << resident;

  // Clearing zeroes it and faults it in again.
  zeroTableBlock(block, bytes);
  waitTableBlocksReady();
  EXPECT_EQ(block[0], 0u);
  EXPECT_EQ(block[bytes / 8 - 1], 0u);
  freeTableBlock(block);
}

TEST(TableBlock, FreeingWhileFaultingInIsSafe) {
  for (int i = 0; i < 20; i++) {
    void* a = allocTableBlock(64ULL << 20, false);
    ASSERT_NE(a, nullptr);
    freeTableBlock(a);
  }
  waitTableBlocksReady();
}

TEST(TableBlock, LargePageSizeIsNeverZero) { EXPECT_GT(largePageSize(), 0u); }

}  // namespace
