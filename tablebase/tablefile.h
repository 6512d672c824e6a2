// The two table files of a signature, parsed in place: the win/draw/loss
// file into its registry record, the distance-to-zeroing file into a DTZ
// record. A parse checks every header field and region against the mapped
// length before anything is kept, so a probe can trust the record; a file
// that fails is reported as damaged and nothing of it is kept.
#pragma once

#include "board/types.h"
#include "tablebase/decoder.h"
#include "tablebase/registry.h"

constexpr u32 EGTB_WDL_MAGIC = 0x5D23E871;
constexpr u32 EGTB_DTZ_MAGIC = 0xA50C66D7;

// Fills pairs, factor, pieces and norm of a registry record from its mapped
// ".rtbw" file (magic included). false on a damaged file, with nothing
// allocated.
bool egtbParseWdl(EgtbEntry* entry, const u8* data, u64 size);
// Releases the decoder headers of a record filled by egtbParseWdl.
void egtbFreeWdlHeaders(EgtbEntry* entry);

// Leading fields of both kinds of DTZ record, copied from the registry
// record of the same table.
struct EgtbDtzEntry {
  const u8* data;  // the mapped ".rtbz" file
  u64 key;
  u8 ready;  // unused: DTZ records are complete when created
  u8 pieceCount;
  u8 symmetric;
  u8 hasPawns;
  EgtbCounts counts;
  u64 mapSize;
  const u8* map;  // start of the value-map area
};

struct EgtbDtzPieceEntry : EgtbDtzEntry {
  u8 encType;
  PairsHeader* pairs;  // the one stored side
  i32 factor[EGTB_MAX_PIECES];
  u8 pieces[EGTB_MAX_PIECES];
  u8 norm[EGTB_MAX_PIECES];
  u8 flags;         // flags byte of the section's pairs header
  u16 mapIdx[4];    // first value byte of each map, counted from map
  u8 mapLength[4];  // value bytes of each map
};

struct EgtbDtzPawnFile {
  PairsHeader* pairs;
  i32 factor[EGTB_MAX_PIECES];
  u8 pieces[EGTB_MAX_PIECES];
  u8 norm[EGTB_MAX_PIECES];
};

struct EgtbDtzPawnEntry : EgtbDtzEntry {
  u8 pawns[2];
  EgtbDtzPawnFile file[4];
  u8 flags[4];
  u16 mapIdx[4][4];
  u8 mapLength[4][4];
};

// Pairs-header flag bits of a ".rtbz" section.
constexpr u8 EGTB_DTZ_SIDE = 1;        // side to move stored
constexpr u8 EGTB_DTZ_MAPPED = 2;      // values go through the value maps
constexpr u8 EGTB_DTZ_WIN_PLIES = 4;   // win distances stored in plies
constexpr u8 EGTB_DTZ_LOSS_PLIES = 8;  // loss distances stored in plies

// A DTZ record of the kind the registry record asks for, its leading fields
// copied, nothing parsed yet.
EgtbDtzEntry* egtbNewDtzRecord(const EgtbEntry* wdl);
// Parses a mapped ".rtbz" file (magic included) into the record and keeps
// data and size in it. false on a damaged file; the record then holds no
// headers and no mapping (the caller still owns the mapping and the record).
bool egtbParseDtz(EgtbDtzEntry* record, const u8* data, u64 size);
// Releases a DTZ record: its decoder headers, its mapping and the record.
void egtbReleaseDtz(EgtbDtzEntry* record);
// Entry r of a value map, or -1 when r lies past the map's values.
inline int egtbDtzMapValue(const u8* map, u16 mapIdx, u8 mapLength, int r) {
  return r >= 0 && r < mapLength ? map[mapIdx + r] : -1;
}
