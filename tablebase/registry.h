// The registry of the tables found at start-up: one record per material
// signature whose win/draw/loss file exists, reached through a hash of its
// two material keys (one per colour assignment).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "board/types.h"
#include "tablebase/decoder.h"
#include "tablebase/encoding.h"
#include "tablebase/material.h"

constexpr int TBMAX_PIECE = 254;  // signatures without pawns in the scan
constexpr int TBMAX_PAWN = 256;   // signatures with pawns
constexpr int EGTB_HASH_BUCKETS = 1024;
constexpr int HSHMAX = 5;

// Load state of a win/draw/loss table. A table leaves EGTB_UNLOADED once, by
// its first probe, and never changes again; the state is published with
// release order after every field that the load writes.
enum EgtbLoadState : u8 { EGTB_UNLOADED = 0, EGTB_READY = 1, EGTB_FAILED = 2 };

// The fields that both kinds of record start with; a probe reads them and
// then branches on hasPawns.
struct EgtbEntry {
  const u8* data;  // the mapped ".rtbw" file; null until loaded
  u64 key;         // material key, the side written first as the first colour
  std::atomic<u8> ready;
  u8 pieceCount;
  u8 symmetric;
  u8 hasPawns;
  EgtbCounts counts;  // pieces of the signature, the side written first as colour 0
  u64 mapSize;
};

struct EgtbPieceEntry : EgtbEntry {
  u8 encType;  // 0: three or more unique pieces; 2: only the kings unique
  PairsHeader* pairs[2];  // per side to move; [1] null when side 1 is not stored
  i32 factor[2][EGTB_MAX_PIECES];
  u8 pieces[2][EGTB_MAX_PIECES];
  u8 norm[2][EGTB_MAX_PIECES];
};

// One file section (leading pawn on file a, b, c or d) of a table with pawns.
struct EgtbPawnFile {
  PairsHeader* pairs[2];
  i32 factor[2][EGTB_MAX_PIECES];
  u8 pieces[2][EGTB_MAX_PIECES];
  u8 norm[2][EGTB_MAX_PIECES];
};

struct EgtbPawnEntry : EgtbEntry {
  u8 pawns[2];  // pawns of the leading colour, then of the other
  EgtbPawnFile file[4];
};

struct EgtbHashSlot {
  u64 key;
  EgtbEntry* entry;  // null: a free slot
};

extern EgtbPieceEntry egtbPieceTables[TBMAX_PIECE];
extern EgtbPawnEntry egtbPawnTables[TBMAX_PAWN];
extern i32 egtbPieceTableCount;
extern i32 egtbPawnTableCount;
extern EgtbHashSlot egtbTableHash[EGTB_HASH_BUCKETS][HSHMAX];
extern std::string egtbWdlDir;
extern std::string egtbDtzDir;
// Serialises the first load of a table.
extern std::mutex egtbMutex;

// Builds the registry: directories (RTBZDIR and RTBWDIR override them), the
// scan of the 510 signatures, the count line. Called once by a protocol loop
// before any search; tests may call it again while nothing probes.
void egtbInit(const char* dtzPath, const char* wdlPath);
// Registers one signature when its ".rtbw" file is a non-empty regular file.
void egtbAddTable(const char* name);
// The record registered under a material key, or null.
EgtbEntry* egtbLookup(u64 key);
// The 510 signatures of three to six pieces in the order of the scan.
const std::vector<std::string>& egtbScanNames();
