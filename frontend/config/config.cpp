/*
 * Loads engine and time settings from an INI file through the minIni readers, checks each number
 * against a range, and turns megabyte sizes into hash entry counts. readRanged replaces an
 * out-of-range value with a fixed fallback, which is not always the default. hashEntriesFromMB
 * rounds a size down to a power of two of bytes and divides by 16. With large pages, the size is
 * first cut to a whole number of kernel pages.
 */
#include "frontend/config/config.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "frontend/minIni/minIni.h"
#include "frontend/state.h"

namespace {

// A long key whose value outside [low, high] is replaced by `outside`.
i32 readRanged(const char* section, const char* key, i32 defValue, i32 low, i32 high, i32 outside,
               const char* fileName) {
  i32 v = iniReadLong(section, key, defValue, fileName);
  return (v < low || v > high) ? outside : v;
}

// Large-page size in MiB from the kernel; 2 MiB when it cannot be read, and
// never 0 so that the rounding always has a divisor.
i32 largePageSizeMB() {
  i32 mb = 2;
  if (FILE* f = fopen("/proc/meminfo", "r")) {
    char line[256];
    long kb = 0;
    while (fgets(line, sizeof line, f))
      if (sscanf(line, "Hugepagesize: %ld kB", &kb) == 1) {
        // Hugepagesize is reported in kB, so shifting by 10 gives MiB: 2048 kB becomes 2.
        mb = (i32)(kb >> 10);
        break;
      }
    fclose(f);
  }
  return mb > 0 ? mb : 1;
}

}  // namespace

u64 hashEntriesFromMB(u64 sizeMB) {
  // Keeps the byte count inside 64 bits for any input.
  if (sizeMB > (u64(1) << 40)) sizeMB = u64(1) << 40;
  // Below 4 MiB the table gets 16 MiB. For example, 300 MiB is 314572800 bytes, the highest power
  // of two not above it is 268435456, and dividing by 16 gives 16777216 entries.
  u64 hashsize = sizeMB < 4 ? u64(16) << 20 : sizeMB << 20;
  u64 size = u64(1) << (63 - __builtin_clzll(hashsize));
  assert(size>0 && size<=hashsize);
  size /= 16;
  assert(size!=0&&(size&(size-1))==0);
  return size;
}

u32 largePageRoundMB(i32 sizeMB) {
  i32 page = largePageSizeMB();
  // Rounds down to a page multiple: 257 with 2 MiB pages gives 256. A size below one page gives 0,
  // which hashEntriesFromMB then treats as 16 MiB.
  return (u32)((sizeMB / page) * page);
}

void readConfig(const char* fileName) {
  engineState.maxDepth = (u8)readRanged("ENGINE", "MaxDepth", 64, 1, 64, 64, fileName);
  // An out-of-range thread count falls back to 1, not to the default 2.
  engineState.threadCount = (u8)readRanged("ENGINE", "Thread", 2, 1, MAX_WORKERS, 1, fileName);
  printf("Thread allocated for lazySMP: %i\n", engineState.threadCount);
  engineState.postThinking = iniReadBool("ENGINE", "PostThinking", 1, fileName);

  engineState.hashSizeMB = readRanged("ENGINE", "HashSize", 256, 1, 8192, 256, fileName);
  engineState.largePages = iniReadBool("ENGINE", "LargePages", 0, fileName);
  if (engineState.largePages == 1)
    engineState.hashEntries = hashEntriesFromMB(largePageRoundMB(engineState.hashSizeMB)) - 4;
  else
    engineState.hashEntries = hashEntriesFromMB((u64)engineState.hashSizeMB);

  // Any pawn hash size from 1 to 3 takes the 16 MiB floor in hashEntriesFromMB.
  engineState.hashPawnEntries = hashEntriesFromMB((u64)readRanged("ENGINE", "HashPawnSize", 4, 1, 24, 4, fileName));
  engineState.hashEvalSizeMB = readRanged("ENGINE", "HashEvalSize", 128, 1, 1024, 128, fileName);
  engineState.hashEvalEntries = hashEntriesFromMB((u64)engineState.hashEvalSizeMB);
  engineState.hashQSizeMB = readRanged("ENGINE", "HashQSize", 128, 1, 1024, 128, fileName);
  engineState.hashQEntries = hashEntriesFromMB((u64)engineState.hashQSizeMB);

  iniReadString("BOOK", "BookFile", "Quorvane_12.9c.bin", engineState.bookFile, sizeof engineState.bookFile, fileName);
  engineState.bookEnabled = iniReadBool("BOOK", "Book", 1, fileName);
  engineState.randBook = iniReadBool("BOOK", "RandBook", 0, fileName);
  engineState.syzygyEnabled = iniReadBool("TABLEBASE", "Syzygy", 1, fileName);
  iniReadString("TABLEBASE", "dtzPath", "", engineState.dtzPath, sizeof engineState.dtzPath, fileName);
  iniReadString("TABLEBASE", "wdlPath", "", engineState.wdlPath, sizeof engineState.wdlPath, fileName);
  engineState.syzygyMen = readRanged("TABLEBASE", "SyzygyMen", 5, 3, 7, 5, fileName);

  timeControl.myTime = TIME_UNLIMITED;
  timeControl.maxTime = TIME_UNLIMITED;
  timeControl.timeForMove = TIME_UNLIMITED;

  timeControl.suddenDeath = readRanged("TIME", "SuddenDeath", 20, 10, 40, 20, fileName);
  timeControl.moreTime = readRanged("TIME", "MoreTime", 5, 5, 15, 5, fileName);
  timeControl.lessTime = readRanged("TIME", "LessTime", 5, 5, 15, 5, fileName);
  timeControl.fastGame = readRanged("TIME", "FastGame", 5, 5, 15, 5, fileName);
  timeControl.fastOpening = readRanged("TIME", "FastOpening", 15, 5, 15, 15, fileName);
}
