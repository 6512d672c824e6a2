#include "search/tablealloc.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

enum BlockKind { BLOCK_FREE = 0, BLOCK_HUGETLB = 1, BLOCK_MAPPED = 2 };

struct BlockRecord {
  void* table;     // what the caller sees
  void* base;      // start of the mapping
  u64 mapBytes;    // length of the mapping
  u64 bytes;       // usable length from `table`
  BlockKind kind;
};

// Every live block: the transposition table plus one quiescence table and
// one evaluation cache per thread record, with room to spare.
constexpr int MAX_BLOCKS = 256;
BlockRecord blocks[MAX_BLOCKS];
std::mutex blocksLock;

constexpr u64 PAGE = 4096;

u64 roundUp(u64 v, u64 to) { return (v + to - 1) / to * to; }

BlockRecord* findBlock(const void* table) {
  for (BlockRecord& b : blocks)
    if (b.kind != BLOCK_FREE && b.table == table) return &b;
  return nullptr;
}

// Pages of a fresh or cleared block are faulted in on first touch, and with
// transparent huge pages each such fault zeroes 2 MB: the first search after
// an allocation would spend most of its time in the kernel. A background
// thread asks the kernel to fault every block in ahead of use. This only
// maps pages and never writes the memory, so it would be safe beside a
// search; but each call holds the process's memory-map lock, which a search
// needs to start its threads, so it stands aside while a search runs unless
// someone waits for it.
struct Prefaulter {
  std::mutex lock;
  std::condition_variable wake;
  std::condition_variable done;
  u64 requested = 0;  // generation asked for
  u64 finished = 0;   // generation completed
  bool started = false;
  int pauses = 0;   // searches running
  int waiters = 0;  // threads in waitTableBlocksReady
};
// Never destroyed: the thread still waits on it while the process exits.
Prefaulter& prefaulterState() {
  static Prefaulter* state = new Prefaulter;
  return *state;
}

// One huge page a call: faulting it in takes a few milliseconds at most, so
// a search that starts meanwhile, or an allocation, never waits long for the
// locks it holds.
constexpr u64 PREFAULT_CHUNK = 2ULL << 20;

// Faults in the blocks live at the start of one generation; false when a
// newer generation was asked for meanwhile.
bool prefaultAll(u64 generation) {
  Prefaulter& prefaulter = prefaulterState();
  for (int i = 0; i < MAX_BLOCKS; i++) {
    for (u64 offset = 0;; offset += PREFAULT_CHUNK) {
      {
        std::unique_lock<std::mutex> g(prefaulter.lock);
        prefaulter.wake.wait(g, [&] {
          return prefaulter.pauses == 0 || prefaulter.waiters > 0 || prefaulter.requested != generation;
        });
        if (prefaulter.requested != generation) return false;
      }
      // Under the blocks lock, so the range cannot be unmapped meanwhile.
      std::lock_guard<std::mutex> lock(blocksLock);
      const BlockRecord& b = blocks[i];
      if (b.kind == BLOCK_FREE || offset >= b.bytes) break;
      char* start = (char*)b.table + offset;
      char* a = (char*)((u64)start / PAGE * PAGE);
      u64 len = roundUp(std::min(PREFAULT_CHUNK, b.bytes - offset) + (u64)(start - a), PAGE);
      if (madvise(a, len, MADV_POPULATE_WRITE) != 0 && errno == EINVAL) return true;  // kernel without it
    }
  }
  return true;
}

void prefaultLoop() {
  Prefaulter& prefaulter = prefaulterState();
  std::unique_lock<std::mutex> g(prefaulter.lock);
  for (;;) {
    prefaulter.wake.wait(g, [&] { return prefaulter.requested != prefaulter.finished; });
    u64 generation = prefaulter.requested;
    g.unlock();
    bool complete = prefaultAll(generation);
    g.lock();
    if (complete && prefaulter.requested == generation) {
      prefaulter.finished = generation;
      prefaulter.done.notify_all();
    }
  }
}

void requestPrefault() {
  Prefaulter& prefaulter = prefaulterState();
  std::lock_guard<std::mutex> g(prefaulter.lock);
  prefaulter.requested++;
  if (!prefaulter.started) {
    prefaulter.started = true;
    std::thread(prefaultLoop).detach();
  }
  prefaulter.wake.notify_one();
}

// A "Name:   <n> kB" line of a /proc file, in bytes; `missing` when absent.
u64 procFigureBytes(const char* path, const char* name, u64 missing) {
  u64 result = missing;
  if (FILE* f = fopen(path, "r")) {
    char line[256];
    const size_t nameLength = strlen(name);
    while (fgets(line, sizeof line, f)) {
      unsigned long long kb;
      if (strncmp(line, name, nameLength) == 0 && sscanf(line + nameLength, " %llu kB", &kb) == 1) {
        result = (u64)kb * 1024;
        break;
      }
    }
    fclose(f);
  }
  return result;
}

// The memory figure set by setSystemMemoryForTest (or the environment
// variable), NO_FIGURE when the system's own figure counts.
constexpr u64 NO_FIGURE = UINT64_MAX;
std::atomic<u64> memoryFigureForTest{NO_FIGURE};
std::once_flag memoryFigureFromEnvironment;

// Bytes that a new ordinary block may still take. Called with blocksLock
// held. Blocks are mapped without reserving memory and faulted in by the
// prefaulter a little later, so MemAvailable does not yet show the part of
// the earlier blocks that is still to be faulted in: that part (their size
// less what this process holds in anonymous memory) is taken off. A table
// that does not fit would otherwise end in the kernel's out-of-memory kill
// while it is faulted in, instead of a refused allocation.
u64 memoryLeftForTables() {
  std::call_once(memoryFigureFromEnvironment, [] {
    if (const char* mb = getenv("TARVELION_TEST_MEMORY_MB"); mb && *mb)
      memoryFigureForTest = strtoull(mb, nullptr, 10) << 20;
  });
  u64 live = 0;
  for (const BlockRecord& b : blocks)
    if (b.kind == BLOCK_MAPPED) live += roundUp(b.bytes, PAGE);

  // A test's figure stands for a machine on which the blocks are always
  // fully faulted in.
  const u64 figure = memoryFigureForTest;
  if (figure != NO_FIGURE) return figure > live ? figure - live : 0;

  const u64 available = procFigureBytes("/proc/meminfo", "MemAvailable:", NO_FIGURE);
  if (available == NO_FIGURE) return NO_FIGURE;  // no figure: no limit
  const u64 resident = procFigureBytes("/proc/self/status", "RssAnon:", 0);
  const u64 pending = live > resident ? live - resident : 0;
  return available > pending ? available - pending : 0;
}

}  // namespace

void setSystemMemoryForTest(u64 bytes) { memoryFigureForTest = bytes; }

void waitTableBlocksReady() {
  Prefaulter& prefaulter = prefaulterState();
  std::unique_lock<std::mutex> g(prefaulter.lock);
  prefaulter.waiters++;
  prefaulter.wake.notify_all();
  prefaulter.done.wait(g, [&] { return prefaulter.requested == prefaulter.finished; });
  prefaulter.waiters--;
}

TablePrefaultPause::TablePrefaultPause() {
  Prefaulter& prefaulter = prefaulterState();
  std::lock_guard<std::mutex> g(prefaulter.lock);
  prefaulter.pauses++;
}

TablePrefaultPause::~TablePrefaultPause() {
  Prefaulter& prefaulter = prefaulterState();
  std::lock_guard<std::mutex> g(prefaulter.lock);
  prefaulter.pauses--;
  prefaulter.wake.notify_all();
}

u64 largePageSize() {
  static u64 cached = 0;
  static std::once_flag once;
  std::call_once(once, [] {
    u64 kb = 0;
    if (FILE* f = fopen("/proc/meminfo", "r")) {
      char line[256];
      while (fgets(line, sizeof line, f)) {
        unsigned long long v;
        if (sscanf(line, "Hugepagesize: %llu kB", &v) == 1) {
          kb = v;
          break;
        }
      }
      fclose(f);
    }
    cached = kb ? kb * 1024 : 2ULL << 20;
  });
  return cached;
}

void* allocTableBlock(u64 bytes, bool hugeTlb) {
  if (bytes == 0) bytes = 1;
  // Far beyond any address space; also keeps the rounding below from wrapping.
  if (bytes > (u64)1 << 56) return nullptr;
  std::lock_guard<std::mutex> lock(blocksLock);
  BlockRecord* slot = nullptr;
  for (BlockRecord& b : blocks)
    if (b.kind == BLOCK_FREE) {
      slot = &b;
      break;
    }
  if (!slot) return nullptr;

  const u64 lp = largePageSize();
  if (hugeTlb) {
    u64 len = roundUp(bytes, lp);
    void* p = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_HUGETLB, -1, 0);
    if (p != MAP_FAILED) {
      *slot = {p, p, len, bytes, BLOCK_HUGETLB};
      requestPrefault();
      return p;
    }
  }

  // Huge-TLB pages come from their own pool and are reserved by the mapping
  // itself; ordinary pages are committed only when touched, so their size
  // is compared with what the machine can still give first.
  if (roundUp(bytes, PAGE) > memoryLeftForTables()) return nullptr;

  // Fallback and ordinary path: over-map by one huge page so that the table
  // can start on a huge-page boundary, then advise transparent huge pages.
  u64 len = roundUp(bytes, PAGE) + lp;
  void* base = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  char* table = (char*)roundUp((u64)base, lp);
  madvise(table, roundUp(bytes, PAGE), MADV_HUGEPAGE);  // advice only: failure is harmless
  *slot = {table, base, len, bytes, BLOCK_MAPPED};
  requestPrefault();
  return table;
}

void freeTableBlock(void* table) {
  if (!table) return;
  std::lock_guard<std::mutex> lock(blocksLock);
  BlockRecord* b = findBlock(table);
  if (!b) return;
  munmap(b->base, b->mapBytes);
  *b = {};
}

bool tableBlockIsHugeTlb(const void* table) {
  std::lock_guard<std::mutex> lock(blocksLock);
  const BlockRecord* b = findBlock(table);
  return b && b->kind == BLOCK_HUGETLB;
}

void zeroTableBlock(void* table, u64 bytes) {
  if (!table) return;
  BlockKind kind;
  {
    std::lock_guard<std::mutex> lock(blocksLock);
    BlockRecord* b = findBlock(table);
    if (!b) return;
    if (bytes > b->bytes) bytes = b->bytes;
    kind = b->kind;
  }
  char* start = (char*)table;
  char* end = start + bytes;
  char* a = (char*)roundUp((u64)start, PAGE);
  char* z = (char*)((u64)end / PAGE * PAGE);
  // Huge-TLB pages cannot be dropped piecewise; small ranges are cheaper to
  // write than to fault back in.
  if (kind == BLOCK_HUGETLB || bytes < (1u << 20) || a >= z) {
    memset(start, 0, bytes);
    return;
  }
  memset(start, 0, a - start);
  if (madvise(a, z - a, MADV_DONTNEED) != 0) memset(a, 0, z - a);
  memset(z, 0, end - z);
  requestPrefault();
}
