// The table decoder and the two file parses: a small section written here
// (block walks, pair symbols, 32-bit codes, damaged headers), every real
// file parsed, and damaged copies of real files.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tablebase/decoder.h"
#include "tablebase/mapping.h"
#include "tablebase/registry.h"
#include "tablebase/tablefile.h"
#include "tablebase/wdl.h"
#include "tests/engine_session.h"
#include "tests/process.h"
#include "tests/tb_support.h"

namespace {

void putLe16(std::vector<u8>& v, size_t at, u16 x) {
  v[at] = (u8)x;
  v[at + 1] = (u8)(x >> 8);
}
void putLe32(std::vector<u8>& v, size_t at, u32 x) {
  for (int i = 0; i < 4; i++) v[at + i] = (u8)(x >> (8 * i));
}

u8 leaf(int value) { return (u8)value; }

// A section of eight values 7 3 7 3 | 3 3 7 3 in two blocks of four bytes.
// Every code is two bits long, so a code is its symbol number: symbols 0
// and 1 are the leaves 7 and 3, symbol 2 the pair (0, 1).
struct Section {
  std::vector<u8> bytes;
  size_t indexAt, sizeAt, blocksAt;

  // idxBits: values per index entry = 2^idxBits; entries: (block, position).
  Section(int idxBits, const std::vector<std::pair<u32, u16>>& entries, int minLen = 2, int maxLen = 2,
          int numSyms = 3) {
    const int lengths = maxLen - minLen + 1;
    const size_t header = 12 + 2 * lengths + 3 * numSyms + (numSyms & 1);
    indexAt = header;
    sizeAt = indexAt + 6 * entries.size();
    blocksAt = (sizeAt + 4 + 63) & ~size_t(63);
    bytes.assign(blocksAt + 8, 0);
    bytes[0] = 0;         // flags
    bytes[1] = 2;         // blockSize: 4 bytes
    bytes[2] = (u8)idxBits;
    bytes[3] = 0;         // extra blocks
    putLe32(bytes, 4, 2);  // real blocks
    bytes[8] = (u8)maxLen;
    bytes[9] = (u8)minLen;
    for (int j = 0; j < lengths; j++) putLe16(bytes, 10 + 2 * j, 0);
    putLe16(bytes, 10 + 2 * lengths, (u16)numSyms);
    const size_t sym = 12 + 2 * lengths;
    const u8 symbols[9] = {leaf(7), 0xF0, 0xFF, leaf(3), 0xF0, 0xFF, 0, 0x10, 0};
    for (int i = 0; i < 9 && i < 3 * numSyms; i++) bytes[sym + i] = symbols[i];
    for (size_t i = 0; i < entries.size(); i++) {
      putLe32(bytes, indexAt + 6 * i, entries[i].first);
      putLe16(bytes, indexAt + 6 * i + 4, entries[i].second);
    }
    putLe16(bytes, sizeAt, 3);
    putLe16(bytes, sizeAt + 2, 3);
    bytes[blocksAt] = 0x84;      // 10 00 01: pair, 7, 3
    bytes[blocksAt + 4] = 0x58;  // 01 01 10: 3, 3, pair
  }
  size_t symbolAt() const { return 12 + 2 * (bytes[8] - bytes[9] + 1); }

  // Reads the header and points it at the tables, as a parse does.
  PairsHeader* read(u64 tableSize = 8) {
    u64 sizes[3], next;
    u8 flags;
    PairsHeader* d = egtbReadPairs(TableFile{bytes.data(), bytes.size()}, 0, tableSize, sizes, &next, &flags, 1);
    if (!d) return nullptr;
    d->indexTable = bytes.data() + indexAt;
    d->sizeTable = bytes.data() + sizeAt;
    d->blocks = bytes.data() + blocksAt;
    return d;
  }
};

const std::vector<int> SECTION_VALUES = {7, 3, 7, 3, 3, 3, 7, 3};

std::vector<int> decodeAll(PairsHeader* d, u64 count) {
  std::vector<int> v;
  for (u64 i = 0; i < count; i++) v.push_back(egtbDecodeValue(d, i));
  return v;
}

}  // namespace

TEST(TbDecoder, SectionWrittenHere) {
  struct Case {
    const char* what;
    int idxBits;
    std::vector<std::pair<u32, u16>> entries;
  } cases[] = {
      // Entry m names the block and position of value m * 2^idxBits + 2^(idxBits-1).
      {"one entry per block", 2, {{0, 2}, {1, 2}}},
      {"walk back from block 1", 3, {{1, 0}}},
      {"walk forward from block 0", 3, {{0, 4}}},
      {"entries of two values", 1, {{0, 1}, {0, 3}, {1, 1}, {1, 3}}},
  };
  for (const Case& c : cases) {
    Section s(c.idxBits, c.entries);
    PairsHeader* d = s.read();
    ASSERT_NE(d, nullptr) << c.what;
    EXPECT_EQ(d->symLen[0], 0);
    EXPECT_EQ(d->symLen[2], 1);
    EXPECT_EQ(decodeAll(d, 8), SECTION_VALUES) << c.what;
    EXPECT_EQ(egtbDecodeValue(d, 8), -1) << c.what << ": an index past the section";
    egtbFreePairs(d);
  }

  // Index entries that lead outside the blocks.
  Section past(3, {{2, 0}});
  PairsHeader* d = past.read();
  EXPECT_EQ(egtbDecodeValue(d, 0), -1);
  egtbFreePairs(d);
  Section before(3, {{0, 0}});
  d = before.read();
  EXPECT_EQ(egtbDecodeValue(d, 0), -1) << "walking back past the first block";
  EXPECT_EQ(egtbDecodeValue(d, 4), 7);
  egtbFreePairs(d);
}

TEST(TbDecoder, ConstantSections) {
  const std::vector<u8> bytes = {0x80, 3, 0x80, 9};
  u64 sizes[3] = {1, 1, 1}, next = 0;
  u8 flags = 0;
  PairsHeader* wdl = egtbReadPairs(TableFile{bytes.data(), 4}, 0, 1000, sizes, &next, &flags, 1);
  ASSERT_NE(wdl, nullptr);
  EXPECT_EQ(flags, 0x80);
  EXPECT_EQ(next, 2u);
  EXPECT_EQ(sizes[0] + sizes[1] + sizes[2], 0u);
  EXPECT_EQ(egtbDecodeValue(wdl, 0), 3);
  EXPECT_EQ(egtbDecodeValue(wdl, 999), 3);
  EXPECT_EQ(egtbDecodeValue(wdl, 1000), -1);
  PairsHeader* dtz = egtbReadPairs(TableFile{bytes.data(), 4}, next, 10, sizes, &next, &flags, 0);
  ASSERT_NE(dtz, nullptr);
  EXPECT_EQ(next, 4u);
  EXPECT_EQ(egtbDecodeValue(dtz, 5), 0);
  egtbFreePairs(wdl);
  egtbFreePairs(dtz);
  EXPECT_EQ(egtbReadPairs(TableFile{bytes.data(), 1}, 0, 10, sizes, &next, &flags, 1), nullptr) << "cut header";
}

// Codes of 32 bits: shifting one out of the 32-bit window must not be
// undefined. One symbol, a leaf of value 5 whose code is 32 zero bits, two
// values in one block of 8 bytes.
TEST(TbDecoder, ThirtyTwoBitCodes) {
  std::vector<u8> b(72, 0);
  b[1] = 3;  // blockSize: 8 bytes
  b[2] = 1;  // idxBits
  putLe32(b, 4, 1);
  b[8] = b[9] = 32;
  putLe16(b, 12, 1);  // one symbol
  b[14] = 5;
  b[15] = 0xF0;
  b[16] = 0xFF;
  putLe32(b, 18, 0);  // index entry 0: value 1 is at position 1 of block 0
  putLe16(b, 22, 1);
  putLe16(b, 24, 1);  // block 0 holds two values
  u64 sizes[3], next;
  u8 flags;
  PairsHeader* d = egtbReadPairs(TableFile{b.data(), b.size()}, 0, 2, sizes, &next, &flags, 1);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(next, 18u);
  EXPECT_EQ(sizes[0], 6u);
  EXPECT_EQ(sizes[1], 2u);
  EXPECT_EQ(sizes[2], 8u);
  d->indexTable = b.data() + 18;
  d->sizeTable = b.data() + 24;
  d->blocks = b.data() + 64;
  EXPECT_EQ(egtbDecodeValue(d, 0), 5);
  EXPECT_EQ(egtbDecodeValue(d, 1), 5);
  egtbFreePairs(d);
}

TEST(TbDecoder, DamagedHeadersAreRefused) {
  struct Case {
    const char* what;
    size_t at;
    u8 value;
  };
  Section base(2, {{0, 2}, {1, 2}});
  const size_t sym = base.symbolAt();
  const Case cases[] = {
      {"code length 0", 9, 0},
      {"code length 33", 8, 33},
      {"shortest above longest", 9, 3},
      {"no index bits", 2, 0},
      {"left child past the symbols", sym + 6, 5},
      {"right child past the symbols", sym + 7, 0x30},
      {"a symbol containing itself", sym + 6, 2},
      {"more symbols than the scratch holds", 10 + 2 + 1, 0x10},  // numSyms 4099
  };
  for (const Case& c : cases) {
    Section s = base;
    s.bytes[c.at] = c.value;
    EXPECT_EQ(s.read(), nullptr) << c.what;
  }
  // A header cut anywhere is refused.
  for (size_t cut = 0; cut < base.indexAt; cut++) {
    u64 sizes[3], next;
    u8 flags;
    EXPECT_EQ(egtbReadPairs(TableFile{base.bytes.data(), cut}, 0, 8, sizes, &next, &flags, 1), nullptr) << cut;
  }
  // Symbols that double their length each level overflow the length byte.
  std::vector<u8> chain(12 + 2 + 3 * 10, 0);
  chain[1] = 2;
  chain[2] = 2;
  putLe32(chain, 4, 1);
  chain[8] = chain[9] = 4;
  putLe16(chain, 12, 10);
  chain[14] = 1;
  chain[15] = 0xF0;
  chain[16] = 0xFF;
  for (int k = 1; k < 10; k++) {
    chain[14 + 3 * k] = (u8)(k - 1);
    chain[15 + 3 * k] = (u8)(((k - 1) & 15) << 4);
    chain[16 + 3 * k] = (u8)((k - 1) >> 4);
  }
  u64 sizes[3], next;
  u8 flags;
  EXPECT_EQ(egtbReadPairs(TableFile{chain.data(), chain.size()}, 0, 8, sizes, &next, &flags, 1), nullptr);
  chain[12] = 9;  // a symbol of 256 values still fits
  PairsHeader* d = egtbReadPairs(TableFile{chain.data(), chain.size()}, 0, 8, sizes, &next, &flags, 1);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->symLen[8], 255);
  egtbFreePairs(d);
}

namespace {

// A fresh record with the registration fields of e, for parsing a file
// outside the registry.
struct RecordCopy {
  EgtbPieceEntry piece{};
  EgtbPawnEntry pawn{};
  EgtbEntry* get() { return has ? (EgtbEntry*)&pawn : (EgtbEntry*)&piece; }
  bool has = false;

  explicit RecordCopy(const EgtbEntry* e) {
    has = e->hasPawns;
    EgtbEntry* r = get();
    r->key = e->key;
    r->pieceCount = e->pieceCount;
    r->symmetric = e->symmetric;
    r->hasPawns = e->hasPawns;
    for (int i = 0; i < 16; i++) r->counts[i] = e->counts[i];
    if (has) {
      pawn.pawns[0] = static_cast<const EgtbPawnEntry*>(e)->pawns[0];
      pawn.pawns[1] = static_cast<const EgtbPawnEntry*>(e)->pawns[1];
    } else {
      piece.encType = static_cast<const EgtbPieceEntry*>(e)->encType;
    }
  }
  ~RecordCopy() { egtbFreeWdlHeaders(get()); }

  // One past the last data byte that the parsed headers name.
  u64 dataEnd(const u8* data) {
    u64 end = 0;
    auto note = [&](const PairsHeader* h) {
      if (h && h->idxBits) end = std::max<u64>(end, (u64)(h->blocks - data) + (h->realBlocks << h->blockSize));
    };
    if (has) {
      for (auto& f : pawn.file) for (auto* h : f.pairs) note(h);
    } else {
      for (auto* h : piece.pairs) note(h);
    }
    return end;
  }
};

const EgtbEntry* registered(const std::string& name) {
  EgtbCounts counts;
  egtbNameCounts(name.c_str(), counts);
  return egtbLookup(egtbCountsKey(counts, 0));
}

}  // namespace

TEST(TbFiles, EveryRealFileParses) {
  REQUIRE_REAL_TABLES();
  initTables(syzygyDir());
  int mapped = 0;
  for (const std::string& name : registeredNames()) {
    const EgtbEntry* e = registered(name);
    u64 size;
    const u8* data = egtbMapFile((syzygyDir() + "/" + name + ".rtbw").c_str(), &size);
    ASSERT_NE(data, nullptr) << name;
    {
      RecordCopy r(e);
      EXPECT_TRUE(egtbParseWdl(r.get(), data, size)) << name;
      const u64 end = r.dataEnd(data);
      // The data ends the file but for the alignment of an empty section's
      // blocks and 16 final bytes that the engine does not read.
      if (end) {
        EXPECT_GE(size, end + 16) << name;
        EXPECT_LT(size, end + 16 + 64) << name;
      }
    }
    egtbUnmapFile(data, size);

    EgtbDtzEntry* dtz = egtbNewDtzRecord(e);
    data = egtbMapFile((syzygyDir() + "/" + name + ".rtbz").c_str(), &size);
    ASSERT_NE(data, nullptr) << name;
    if (egtbParseDtz(dtz, data, size)) {
      mapped += dtz->hasPawns ? (static_cast<EgtbDtzPawnEntry*>(dtz)->flags[0] & EGTB_DTZ_MAPPED) != 0
                              : (static_cast<EgtbDtzPieceEntry*>(dtz)->flags & EGTB_DTZ_MAPPED) != 0;
    } else {
      ADD_FAILURE() << name << ".rtbz";
      egtbUnmapFile(data, size);
    }
    egtbReleaseDtz(dtz);
  }
  EXPECT_GT(mapped, 0);
}

namespace {

std::vector<u8> readBytes(const std::string& path) {
  std::string s = readWholeFile(path);
  return std::vector<u8>(s.begin(), s.end());
}

// Damage: a cut at a random offset, or 1 to 8 bytes changed, half of the
// time within the first 512 bytes where the headers live.
std::vector<u8> damaged(const std::vector<u8>& file, int variant, std::mt19937_64& rng, u64 dataEnd, bool* cut) {
  std::vector<u8> d = file;
  *cut = variant % 2 == 0;
  if (*cut) {
    d.resize(rng() % dataEnd);
  } else {
    const int flips = 1 + (int)(rng() % 8);
    for (int i = 0; i < flips; i++) {
      const size_t at = (rng() & 1) ? rng() % std::min<size_t>(512, d.size()) : rng() % d.size();
      d[at] ^= (u8)(1 + rng() % 255);
    }
  }
  d.shrink_to_fit();  // an exact-size buffer, so that a read past it is caught
  return d;
}

void decodeSome(const PairsHeader* h, std::mt19937_64& rng) {
  if (!h) return;
  for (int i = 0; i < 64 && h->tableSize; i++) {
    const int v = egtbDecodeValue(h, rng() % h->tableSize);
    EXPECT_TRUE(v >= -1 && v <= 255);
  }
}

}  // namespace

// Damaged copies of real files, parsed from exact-size buffers: a cut file
// is always refused; a changed one is refused or decodes without reading
// outside the buffer.
TEST(TbFiles, DamagedCopiesNeverReadOutside) {
  REQUIRE_REAL_TABLES();
  initTables(syzygyDir());
  std::mt19937_64 rng(99);
  for (const char* name : {"KQvKR", "KRvKR", "KPvK", "KPvKP", "KRPvKR", "KBBvKN"}) {
    const EgtbEntry* e = registered(name);
    ASSERT_NE(e, nullptr) << name;
    const std::vector<u8> wdl = readBytes(syzygyDir() + "/" + name + ".rtbw");
    const std::vector<u8> dtz = readBytes(syzygyDir() + "/" + name + ".rtbz");
    ASSERT_GT(dtz.size(), 16u);
    u64 wdlEnd;
    {
      RecordCopy r(e);
      ASSERT_TRUE(egtbParseWdl(r.get(), wdl.data(), wdl.size()));
      wdlEnd = r.dataEnd(wdl.data());
    }
    // Big files: a few changed copies of the win/draw/loss file only.
    const bool big = dtz.size() > 1000000;
    const int variants = big ? 4 : 40;
    for (int v = 0; v < variants; v++) {
      bool cut;
      const std::vector<u8> w = damaged(wdl, v, rng, wdlEnd, &cut);
      RecordCopy r(e);
      const bool ok = egtbParseWdl(r.get(), w.data(), w.size());
      EXPECT_TRUE(!cut || !ok) << name << " cut at " << w.size();
      if (ok && r.has) {
        for (auto& f : r.pawn.file) for (auto* h : f.pairs) decodeSome(h, rng);
      } else if (ok) {
        for (auto* h : r.piece.pairs) decodeSome(h, rng);
      }

      if (big) continue;
      const std::vector<u8> z = damaged(dtz, v, rng, dtz.size() - 16, &cut);
      EgtbDtzEntry* rec = egtbNewDtzRecord(e);
      const bool dtzOk = egtbParseDtz(rec, z.data(), z.size());
      if (dtzOk) {
        if (rec->hasPawns) {
          for (auto& f : static_cast<EgtbDtzPawnEntry*>(rec)->file) decodeSome(f.pairs, rng);
        } else {
          decodeSome(static_cast<EgtbDtzPieceEntry*>(rec)->pairs, rng);
        }
        rec->data = nullptr;  // the buffer is not a mapping
      }
      egtbReleaseDtz(rec);
    }
  }
}
