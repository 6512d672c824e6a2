/*
 * Holds the table registry: fixed arrays of records for tables without and with pawns, and a
 * bucketed hash from material key to record. egtbInit releases any earlier records, clears the
 * hash and the DTZ cache, applies the environment overrides to the directories, and then calls
 * egtbAddTable for each scan name. egtbAddTable only fills a record's description (counts, key,
 * symmetry, encoding type or pawn order) and leaves it unloaded, so the file is mapped later by
 * the first probe. A lookup takes the top ten bits of the key as its bucket and scans that
 * bucket's HSHMAX slots.
 */
#include "tablebase/registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "search/output.h"
#include "tablebase/dtzcache.h"
#include "tablebase/mapping.h"

// Only the first egtbPieceTableCount and egtbPawnTableCount records are in use. Hash slots point
// into these arrays.
EgtbPieceEntry egtbPieceTables[TBMAX_PIECE];
EgtbPawnEntry egtbPawnTables[TBMAX_PAWN];
i32 egtbPieceTableCount;
i32 egtbPawnTableCount;
// The 1024 buckets are addressed by key >> 54, which is the top 10 bits of the key.
EgtbHashSlot egtbTableHash[EGTB_HASH_BUCKETS][HSHMAX];
std::string egtbWdlDir;
std::string egtbDtzDir;
std::mutex egtbMutex;

namespace {

// Longest environment value taken as a directory.
constexpr size_t ENV_DIR_MAX = 99;

// Releases what a load of a record made; only a new egtbInit does this, while
// no search runs.
void releaseEntry(EgtbEntry* e) {
  if (e->hasPawns) {
    auto* p = static_cast<EgtbPawnEntry*>(e);
    for (auto& f : p->file)
      for (PairsHeader*& h : f.pairs) {
        egtbFreePairs(h);
        h = nullptr;
      }
  } else {
    auto* p = static_cast<EgtbPieceEntry*>(e);
    for (PairsHeader*& h : p->pairs) {
      egtbFreePairs(h);
      h = nullptr;
    }
  }
  // A record that was never loaded passes a null pointer, and egtbUnmapFile ignores null.
  egtbUnmapFile(e->data, e->mapSize);
  e->data = nullptr;
  e->mapSize = 0;
  e->ready.store(EGTB_UNLOADED, std::memory_order_relaxed);
}

// The key goes into the first free slot of its bucket. If all HSHMAX slots are taken, the program
// prints a line and exits with status 1.
void enterKey(u64 key, EgtbEntry* entry) {
  EgtbHashSlot* bucket = egtbTableHash[key >> 54];
  for (int i = 0; i < HSHMAX; i++)
    if (!bucket[i].entry) {
      bucket[i].key = key;
      bucket[i].entry = entry;
      return;
    }
  printLocked("HSHMAX too low!\n");
  exit(1);
}

void overrideFromEnvironment(const char* variable, std::string& dir, const char* line) {
  const char* value = getenv(variable);
  // An unset variable, or a value longer than ENV_DIR_MAX characters, leaves the directory
  // unchanged and prints nothing.
  if (!value || strlen(value) > ENV_DIR_MAX) return;
  dir = value;
  printLocked("%s\n", line);
}

// Each side's letters are in non-decreasing QRBNP order, so each material appears once, and the
// side with more pieces is written first.
std::vector<std::string> buildScanNames() {
  static constexpr char letters[] = "QRBNP";
  std::vector<std::string> names;
  auto add = [&names](const std::string& white, const std::string& black) {
    names.push_back("K" + white + "vK" + black);
  };
  auto s = [](int i) { return std::string(1, letters[i]); };
  // The groups are 1v0, 1v1, 2v0, 2v1, 3v0, 2v2, 3v1 and 4v0 non-king pieces; their counts 5, 15,
  // 15, 75, 35, 120, 175 and 70 add up to 510.
  for (int a = 0; a < 5; a++) add(s(a), "");
  for (int a = 0; a < 5; a++)
    for (int b = a; b < 5; b++) add(s(a), s(b));
  for (int a = 0; a < 5; a++)
    for (int b = a; b < 5; b++) add(s(a) + s(b), "");
  for (int a = 0; a < 5; a++)
    for (int b = a; b < 5; b++)
      for (int c = 0; c < 5; c++) add(s(a) + s(b), s(c));
  for (int a = 0; a < 5; a++)
    for (int b = a; b < 5; b++)
      for (int c = b; c < 5; c++) add(s(a) + s(b) + s(c), "");
  // The pair (c, d) is kept at or after (a, b): c starts at a, and when c == a, d starts at b. So
  // KQQvKQR is made but KQRvKQQ is not.
  for (int a = 0; a < 5; a++)
    for (int b = a; b < 5; b++)
      for (int c = a; c < 5; c++)
        for (int d = (c == a) ? b : c; d < 5; d++) add(s(a) + s(b), s(c) + s(d));
  for (int a = 0; a < 5; a++)
    for (int b = a; b < 5; b++)
      for (int c = b; c < 5; c++)
        for (int d = 0; d < 5; d++) add(s(a) + s(b) + s(c), s(d));
  for (int a = 0; a < 5; a++)
    for (int b = a; b < 5; b++)
      for (int c = b; c < 5; c++)
        for (int d = c; d < 5; d++) add(s(a) + s(b) + s(c) + s(d), "");
  return names;
}

}  // namespace

// The list is built on the first call and shared after that.
const std::vector<std::string>& egtbScanNames() {
  static const std::vector<std::string> names = buildScanNames();
  return names;
}

void egtbAddTable(const char* name) {
  const std::string path = egtbWdlDir + "/" + name + ".rtbw";
  // A missing or empty ".rtbw" file registers nothing; the DTZ file is not looked at here.
  if (!egtbFileUsable(path.c_str())) return;

  EgtbCounts counts;
  egtbNameCounts(name, counts);
  const u64 key = egtbCountsKey(counts, 0);
  // Both keys are registered, so a position finds this record whichever colour holds the side
  // written first.
  const u64 otherKey = egtbCountsKey(counts, 1);
  const bool hasPawns = counts[PAWN] + counts[8 + PAWN] > 0;

  EgtbEntry* entry;
  if (!hasPawns) {
    if (egtbPieceTableCount == TBMAX_PIECE) {
      printLocked("TBMAX_PIECE limit too low!\n");
      exit(1);
    }
    EgtbPieceEntry* e = &egtbPieceTables[egtbPieceTableCount++];
    int unique = 0;
    // Counts of exactly 1 over both colours, kings included. KQvK has three and takes encType 0;
    // KQQvK has two and takes encType 2.
    for (u8 c : counts) unique += c == 1;
    e->encType = unique > 2 ? 0 : 2;
    entry = e;
  } else {
    if (egtbPawnTableCount == TBMAX_PAWN) {
      printLocked("TBMAX_PAWN limit too low!\n");
      exit(1);
    }
    EgtbPawnEntry* e = &egtbPawnTables[egtbPawnTableCount++];
    // The leading colour is the side with fewer pawns but at least one; on
    // equal counts the side written first.
    e->pawns[0] = counts[PAWN];
    e->pawns[1] = counts[8 + PAWN];
    // Example: KPPvKP reads pawns 2 and 1 and swaps them to 1 and 2. KRvKP reads 0 and 1 and swaps
    // them to 1 and 0.
    if (e->pawns[1] > 0 && (e->pawns[0] == 0 || e->pawns[1] < e->pawns[0])) {
      e->pawns[0] = counts[8 + PAWN];
      e->pawns[1] = counts[PAWN];
    }
    entry = e;
  }
  entry->data = nullptr;
  entry->mapSize = 0;
  entry->key = key;
  entry->ready.store(EGTB_UNLOADED, std::memory_order_relaxed);
  // A signature equal to its own mirror, such as KQvKQ, has one key, so it is hashed only once.
  entry->symmetric = key == otherKey;
  entry->hasPawns = hasPawns;
  int pieces = 0;
  for (int i = 0; i < 16; i++) {
    entry->counts[i] = counts[i];
    pieces += counts[i];
  }
  // Kings are included in the count, so this is 3..6 for the scan names.
  entry->pieceCount = (u8)pieces;

  enterKey(key, entry);
  if (otherKey != key) enterKey(otherKey, entry);
}

void egtbInit(const char* dtzPath, const char* wdlPath) {
  egtbDtzDir = dtzPath;
  egtbWdlDir = wdlPath;

  // Records are released before the counts are reset, because the counts bound these loops.
  for (int i = 0; i < egtbPieceTableCount; i++) releaseEntry(&egtbPieceTables[i]);
  for (int i = 0; i < egtbPawnTableCount; i++) releaseEntry(&egtbPawnTables[i]);
  egtbPieceTableCount = 0;
  egtbPawnTableCount = 0;
  // Clearing matters because enterKey fills the first slot whose entry is null.
  for (auto& bucket : egtbTableHash)
    for (EgtbHashSlot& slot : bucket) slot = EgtbHashSlot{0, nullptr};
  egtbDtzCacheReset();

  // The overrides run after the arguments are stored, so an accepted environment value wins over
  // them.
  overrideFromEnvironment("RTBZDIR", egtbDtzDir, "$DTZDIR loaded");
  overrideFromEnvironment("RTBWDIR", egtbWdlDir, "$WDLDIR loaded");

  for (const std::string& name : egtbScanNames()) egtbAddTable(name.c_str());
  printLocked("\nFound %d tablebases.\n", egtbPawnTableCount + egtbPieceTableCount);
}

EgtbEntry* egtbLookup(u64 key) {
  const EgtbHashSlot* bucket = egtbTableHash[key >> 54];
  for (int i = 0; i < HSHMAX; i++)
    if (bucket[i].key == key && bucket[i].entry) return bucket[i].entry;
  return nullptr;
}
