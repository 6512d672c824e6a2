/*
 * Parses a mapped WDL or DTZ file into its record. After the four-byte magic, byte 4 says whether
 * both sides are stored (bit 0) and whether there are four file sections (bit 1). Each parser
 * reads the order nibbles and piece lists, checks them against the signature's counts, and derives
 * norms and strides through the encoding functions. It then reads the pairs headers in sequence
 * with egtbReadPairs and, with one Cursor, places all index tables, then all size tables, then the
 * 64-aligned data blocks. Each read is bounds-checked against the mapped length. On failure, the
 * headers made so far are freed and the pairs pointers are left unwritten. egtbNewDtzRecord builds
 * a DTZ record from the WDL record's description, and egtbReleaseDtz frees it whole.
 */
#include "tablebase/tablefile.h"

#include "tablebase/bytes.h"
#include "tablebase/mapping.h"

namespace {

// A running offset into the file; every step is checked against the mapped
// length, and a step that does not fit leaves the cursor failed.
struct Cursor {
  TableFile file;
  // at is the offset of the next unread byte. Once a step fails, ok stays false.
  u64 at;
  bool ok = true;

  // The check compares size - at with n only after at <= size, so a large n cannot wrap around as
  // at + n could.
  bool has(u64 n) const { return ok && at <= file.size && file.size - at >= n; }
  // byte checks no bounds; every caller tests has first.
  u8 byte(u64 offset) const { return file.data[at + offset]; }
  // The region of n bytes at the cursor; the cursor moves past it.
  const u8* take(u64 n) {
    if (!has(n)) {
      ok = false;
      return nullptr;
    }
    const u8* p = file.data + at;
    at += n;
    return p;
  }
  // The pad itself checks nothing; the next take or has catches an offset past the end.
  void padToEven() { at += at & 1; }
  // Data blocks start on 64-byte boundaries of the file (the mapping starts
  // on a page).
  void alignTo64() {
    // Example: at 70 becomes 128, and at 128 stays 128.
    if (at > file.size) ok = false;
    else at = (at + 63) & ~63ULL;
  }
};

// Side 0 reads the low nibble and side 1 the high one: byte 0x52 gives 2 for side 0 and 5 for side
// 1.
inline u8 nibble(u8 b, int side) { return side ? (u8)(b >> 4) : (u8)(b & 15); }

// A side's piece list must name exactly the signature's pieces, equal codes
// side by side: the probes fill one square per slot from the board.
bool pieceListMatches(const u8* pieces, int n, const EgtbCounts counts) {
  u8 seen[16] = {};
  for (int i = 0; i < n; i++) {
    const int code = pieces[i];
    if ((code & 7) < PAWN || (code & 7) > KING) return false;
    // A code seen before, but not in the slot just before, breaks adjacency, so the list K, Q, K
    // is rejected.
    if (i > 0 && code != pieces[i - 1] && seen[code]) return false;
    seen[code]++;
  }
  // Every one of the 16 codes must match the counts, so both the types and the colours of the list
  // are checked.
  for (int c = 0; c < 16; c++)
    if (seen[c] != counts[c]) return false;
  return true;
}

// In a table with pawns the list starts with the leading colour's pawns
// (code `lead`), then the other colour's pawns.
bool pawnSlotsMatch(const u8* pieces, const u8* pawns, const EgtbCounts counts, u8 lead) {
  // lead must be a pawn code with pawns[0] pieces. lead ^ 8 is the pawn code of the other colour.
  if ((lead & 7) != PAWN || counts[lead] != pawns[0]) return false;
  for (int i = 0; i < pawns[0]; i++)
    if (pieces[i] != lead) return false;
  for (int i = pawns[0]; i < pawns[0] + pawns[1]; i++)
    if (pieces[i] != (lead ^ 8)) return false;
  return true;
}

bool readPieceList(u8* pieces, const u8* bytes, int n, int side, const EgtbCounts counts) {
  for (int i = 0; i < n; i++) pieces[i] = nibble(bytes[i], side);
  return pieceListMatches(pieces, n, counts);
}

void freeAll(PairsHeader** headers, int count) {
  for (int i = 0; i < count; i++) {
    egtbFreePairs(headers[i]);
    headers[i] = nullptr;
  }
}

// Index tables, then size tables, then data blocks of the sections in order.
bool placeSections(Cursor& c, PairsHeader** headers, const u64 (*sizes)[3], int count) {
  // The three passes keep the file's order. A null header (a side or section not stored) takes no
  // bytes.
  for (int i = 0; i < count; i++)
    if (headers[i]) headers[i]->indexTable = c.take(sizes[i][0]);
  for (int i = 0; i < count; i++)
    if (headers[i]) headers[i]->sizeTable = c.take(sizes[i][1]);
  for (int i = 0; i < count; i++)
    if (headers[i]) {
      c.alignTo64();
      headers[i]->blocks = c.take(sizes[i][2]);
    }
  // After one failed take, ok is false and every later take returns null, so only this final flag
  // needs checking.
  return c.ok;
}

bool parseWdlPieces(EgtbPieceEntry* t, TableFile file) {
  // Bit 0 set means both sides are stored; otherwise only side 0 is, and pairs[1] stays null.
  const bool split = file.data[4] & 1;
  const int n = t->pieceCount;
  Cursor c{file, 5};
  // One byte holds the order nibbles of both sides, then n bytes each hold a piece nibble for each
  // side.
  if (!c.has((u64)n + 1)) return false;
  u64 tableSize[2];
  for (int s = 0; s < 2; s++) {
    if (!readPieceList(t->pieces[s], file.data + c.at + 1, n, s, t->counts)) return false;
    egtbPieceNorm(t->norm[s], t->pieces[s], n, t->encType);
    tableSize[s] = egtbPieceFactors(t->factor[s], n, nibble(c.byte(0), s), t->norm[s], t->encType);
    if (!tableSize[s]) return false;
  }
  c.at += (u64)n + 1;
  // Example: with n = 4 the cursor goes from 5 to 10 and stays there; with n = 5 it goes to 11 and
  // is padded to 12.
  c.padToEven();

  PairsHeader* headers[2] = {};
  u64 sizes[2][3] = {};
  const int stored = split ? 2 : 1;
  u8 flags;
  for (int s = 0; s < stored; s++) {
    // egtbReadPairs moves c.at past each header and writes that section's three sizes, which
    // placeSections uses below.
    headers[s] = egtbReadPairs(file, c.at, tableSize[s], sizes[s], &c.at, &flags, 1);
    if (!headers[s]) {
      freeAll(headers, 2);
      return false;
    }
  }
  if (!placeSections(c, headers, sizes, stored)) {
    freeAll(headers, 2);
    return false;
  }
  t->pairs[0] = headers[0];
  t->pairs[1] = headers[1];
  return true;
}

bool parseWdlPawns(EgtbPawnEntry* t, TableFile file) {
  const bool split = file.data[4] & 1;
  // Bit 1 set means four file sections (leading pawn on file a to d); otherwise there is one.
  const int sections = (file.data[4] & 2) ? 4 : 1;
  const int n = t->pieceCount;
  // A second order byte, for order2, is present only when the other colour has pawns.
  const int k = t->pawns[1] > 0 ? 2 : 1;
  Cursor c{file, 5};
  u64 tableSize[4][2] = {};
  u8 lead = 0;
  for (int f = 0; f < 4; f++) {
    if (!c.has((u64)n + k)) return false;
    for (int s = 0; s < 2; s++) {
      EgtbPawnFile& pf = t->file[f];
      const int order = nibble(c.byte(0), s);
      const int order2 = t->pawns[1] > 0 ? nibble(c.byte(1), s) : EGTB_NO_ORDER2;
      const bool listOk = readPieceList(pf.pieces[s], file.data + c.at + k, n, s, t->counts);
      // lead is taken from section 0, side 0, before any check, so every section and side is
      // compared with that one code.
      if (f == 0 && s == 0) lead = pf.pieces[0][0];
      egtbPawnNorm(pf.norm[s], pf.pieces[s], n, t->pawns);
      tableSize[f][s] = egtbPawnFactors(pf.factor[s], n, order, order2, pf.norm[s], f);
      // Sections that the file does not store are never read.
      if (f < sections && (!listOk || !pawnSlotsMatch(pf.pieces[s], t->pawns, t->counts, lead) || !tableSize[f][s]))
        return false;
    }
    c.at += (u64)n + k;
  }
  c.padToEven();

  // Each section's headers sit side by side; placeSections walks all eight slots and skips the
  // null ones.
  PairsHeader* headers[8] = {};  // [f * 2 + side]
  u64 sizes[8][3] = {};
  u8 flags;
  for (int f = 0; f < sections; f++)
    for (int s = 0; s < (split ? 2 : 1); s++) {
      headers[2 * f + s] = egtbReadPairs(file, c.at, tableSize[f][s], sizes[2 * f + s], &c.at, &flags, 1);
      if (!headers[2 * f + s]) {
        freeAll(headers, 8);
        return false;
      }
    }
  if (!placeSections(c, headers, sizes, 8)) {
    freeAll(headers, 8);
    return false;
  }
  for (int f = 0; f < 4; f++)
    for (int s = 0; s < 2; s++) t->file[f].pairs[s] = headers[2 * f + s];
  return true;
}

// The four value maps of a section: a length byte, then the values.
bool readMaps(Cursor& c, const u8* map, u16* mapIdx, u8* mapLength) {
  for (int i = 0; i < 4; i++) {
    if (!c.has(1)) return false;
    const u8 length = c.byte(0);
    // first is the offset of this map's values from t->map. It must fit in 16 bits because mapIdx
    // holds u16.
    const u64 first = (u64)(c.file.data + c.at + 1 - map);
    if (first > 0xFFFF || !c.take(1 + (u64)length)) return false;
    mapIdx[i] = (u16)first;
    mapLength[i] = length;
  }
  return true;
}

bool parseDtzPieces(EgtbDtzPieceEntry* t, TableFile file) {
  const int n = t->pieceCount;
  Cursor c{file, 5};
  if (!c.has((u64)n + 1)) return false;
  // A DTZ file stores one side, so only side 0's nibbles are read.
  if (!readPieceList(t->pieces, file.data + c.at + 1, n, 0, t->counts)) return false;
  egtbPieceNorm(t->norm, t->pieces, n, t->encType);
  const u64 tableSize = egtbPieceFactors(t->factor, n, nibble(c.byte(0), 0), t->norm, t->encType);
  if (!tableSize) return false;
  c.at += (u64)n + 1;
  c.padToEven();

  u64 sizes[1][3];
  PairsHeader* header = egtbReadPairs(file, c.at, tableSize, sizes[0], &c.at, &t->flags, 0);
  if (!header) return false;
  // The value maps, if any, start right after the pairs header, and are present only when
  // EGTB_DTZ_MAPPED is set.
  t->map = file.data + c.at;
  if (t->flags & EGTB_DTZ_MAPPED) {
    if (!readMaps(c, t->map, t->mapIdx, t->mapLength)) {
      egtbFreePairs(header);
      return false;
    }
    c.padToEven();
  }
  if (!placeSections(c, &header, sizes, 1)) {
    egtbFreePairs(header);
    return false;
  }
  t->pairs = header;
  return true;
}

bool parseDtzPawns(EgtbDtzPawnEntry* t, TableFile file) {
  const int sections = (file.data[4] & 2) ? 4 : 1;
  const int n = t->pieceCount;
  const int k = t->pawns[1] > 0 ? 2 : 1;
  Cursor c{file, 5};
  u64 tableSize[4] = {};
  u8 lead = 0;
  for (int f = 0; f < 4; f++) {
    if (!c.has((u64)n + k)) return false;
    EgtbDtzPawnFile& pf = t->file[f];
    const int order = nibble(c.byte(0), 0);
    const int order2 = t->pawns[1] > 0 ? nibble(c.byte(1), 0) : EGTB_NO_ORDER2;
    const bool listOk = readPieceList(pf.pieces, file.data + c.at + k, n, 0, t->counts);
    if (f == 0) lead = pf.pieces[0];
    egtbPawnNorm(pf.norm, pf.pieces, n, t->pawns);
    tableSize[f] = egtbPawnFactors(pf.factor, n, order, order2, pf.norm, f);
    if (f < sections && (!listOk || !pawnSlotsMatch(pf.pieces, t->pawns, t->counts, lead) || !tableSize[f]))
      return false;
    c.at += (u64)n + k;
  }
  c.padToEven();

  PairsHeader* headers[4] = {};
  u64 sizes[4][3] = {};
  for (int f = 0; f < sections; f++) {
    headers[f] = egtbReadPairs(file, c.at, tableSize[f], sizes[f], &c.at, &t->flags[f], 0);
    if (!headers[f]) {
      freeAll(headers, 4);
      return false;
    }
  }
  // The maps of all sections follow all the headers, in section order, and a single even pad
  // follows them.
  t->map = file.data + c.at;
  for (int f = 0; f < sections; f++)
    if ((t->flags[f] & EGTB_DTZ_MAPPED) && !readMaps(c, t->map, t->mapIdx[f], t->mapLength[f])) {
      freeAll(headers, 4);
      return false;
    }
  c.padToEven();
  if (!placeSections(c, headers, sizes, 4)) {
    freeAll(headers, 4);
    return false;
  }
  for (int f = 0; f < 4; f++) t->file[f].pairs = headers[f];
  return true;
}

// At least 5 bytes are needed, so that the flag byte at offset 4 can be read.
bool magicMatches(const u8* data, u64 size, u32 magic) { return size >= 5 && readLe32(data) == magic; }

}  // namespace

bool egtbParseWdl(EgtbEntry* entry, const u8* data, u64 size) {
  // A larger pieceCount would overrun the per-side arrays of EGTB_MAX_PIECES slots.
  if (!magicMatches(data, size, EGTB_WDL_MAGIC) || entry->pieceCount > EGTB_MAX_PIECES) return false;
  const TableFile file{data, size};
  return entry->hasPawns ? parseWdlPawns(static_cast<EgtbPawnEntry*>(entry), file)
                         : parseWdlPieces(static_cast<EgtbPieceEntry*>(entry), file);
}

// Frees the pairs headers of every section and side and sets them to null; the mapping itself is
// not touched.
void egtbFreeWdlHeaders(EgtbEntry* entry) {
  if (entry->hasPawns) {
    for (EgtbPawnFile& f : static_cast<EgtbPawnEntry*>(entry)->file) freeAll(f.pairs, 2);
  } else {
    freeAll(static_cast<EgtbPieceEntry*>(entry)->pairs, 2);
  }
}

// The record is value-initialised and takes the WDL record's counts, key, encoding type or pawn
// order, so both files are checked against the same description. The caller owns the record and
// frees it with egtbReleaseDtz.
EgtbDtzEntry* egtbNewDtzRecord(const EgtbEntry* wdl) {
  EgtbDtzEntry* record;
  if (wdl->hasPawns) {
    auto* r = new EgtbDtzPawnEntry{};
    r->pawns[0] = static_cast<const EgtbPawnEntry*>(wdl)->pawns[0];
    r->pawns[1] = static_cast<const EgtbPawnEntry*>(wdl)->pawns[1];
    record = r;
  } else {
    auto* r = new EgtbDtzPieceEntry{};
    r->encType = static_cast<const EgtbPieceEntry*>(wdl)->encType;
    record = r;
  }
  record->key = wdl->key;
  record->pieceCount = wdl->pieceCount;
  record->symmetric = wdl->symmetric;
  record->hasPawns = wdl->hasPawns;
  for (int i = 0; i < 16; i++) record->counts[i] = wdl->counts[i];
  return record;
}

bool egtbParseDtz(EgtbDtzEntry* record, const u8* data, u64 size) {
  if (!magicMatches(data, size, EGTB_DTZ_MAGIC) || record->pieceCount > EGTB_MAX_PIECES) return false;
  const TableFile file{data, size};
  const bool ok = record->hasPawns ? parseDtzPawns(static_cast<EgtbDtzPawnEntry*>(record), file)
                                   : parseDtzPieces(static_cast<EgtbDtzPieceEntry*>(record), file);
  // data and mapSize are written only on success, so after a failure the mapping still belongs to
  // the caller.
  if (ok) {
    record->data = data;
    record->mapSize = size;
  }
  return ok;
}

void egtbReleaseDtz(EgtbDtzEntry* record) {
  // A null record does nothing. Otherwise the mapping is released, the headers are freed, and the
  // record is deleted as the type egtbNewDtzRecord created.
  if (!record) return;
  egtbUnmapFile(record->data, record->mapSize);
  if (record->hasPawns) {
    auto* r = static_cast<EgtbDtzPawnEntry*>(record);
    for (EgtbDtzPawnFile& f : r->file) egtbFreePairs(f.pairs);
    delete r;
  } else {
    auto* r = static_cast<EgtbDtzPieceEntry*>(record);
    egtbFreePairs(r->pairs);
    delete r;
  }
}
