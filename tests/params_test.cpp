/*
 * Checks the table of tunable evaluation parameters and how it reaches the engine. Each table
 * entry pairs a name with the variable it drives, a value and a tune flag. Checksums pin down the
 * defaults as a whole. Writes through setParam then show how one record spreads into the
 * piece-square tables, the mirrored pawn arrays and pieceValue. The width helpers param16 and
 * param8 are checked on their own.
 */
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "board/position.h"
#include "eval/evalparams.h"
#include "tests/eval_fixture.h"

namespace {

// Bitwise CRC-32 with the reflected polynomial 0xEDB88320, starting from all ones and inverted at
// the end. The mask 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, which
// replaces a branch.
u32 crc32(const std::string& data) {
  u32 crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// Adds the values of every entry whose name starts with the family and an opening bracket. The
// bracket keeps a family from also taking in another family whose name only begins with the same
// text.
i64 familySum(const char* family) {
  std::string prefix = std::string(family) + "[";
  i64 sum = 0;
  for (const TuneParam& p : tuneParams)
    if (std::strncmp(p.name, prefix.c_str(), prefix.size()) == 0) sum += p.value;
  return sum;
}

using ParamsTest = EvalFixture;

// The sets catch a repeated name and two entries that drive the same variable. tunedValue must
// start at 0, and each name must fit its fixed array with room for the terminating zero.
TEST_F(ParamsTest, TableHasUniqueNamesAndFortyTwoTuned) {
  std::set<std::string> names;
  std::set<const i32*> vars;
  int tuned = 0;
  for (const TuneParam& p : tuneParams) {
    names.insert(p.name);
    vars.insert(p.var);
    tuned += p.tune;
    EXPECT_EQ(p.tunedValue, 0) << p.name;
    EXPECT_LT(std::strlen(p.name), sizeof(p.name));
  }
  EXPECT_EQ(names.size(), 750u);
  EXPECT_EQ(vars.size(), 750u);
  EXPECT_EQ(tuned, 42);
}

// The plain sum misses swapped entries, so the sum weighted by 1-based position catches
// reordering. The length and CRC of a #define rendering catch any change to a name or its text.
TEST_F(ParamsTest, DefaultsMatchChecksums) {
  i64 sum = 0, weighted = 0;
  std::string defines;
  for (int i = 0; i < TUNE_PARAM_COUNT; i++) {
    sum += tuneParams[i].value;
    weighted += (i64)(i + 1) * tuneParams[i].value;
    char line[200];
    std::snprintf(line, sizeof line, "#define %s           %i\n", tuneParams[i].name, tuneParams[i].value);
    defines += line;
  }
  EXPECT_EQ(sum, 52348);
  EXPECT_EQ(weighted, 23677550);
  EXPECT_EQ(defines.size(), 30574u);
  EXPECT_EQ(crc32(defines), 0xe1ec87f5u);
}

TEST_F(ParamsTest, FamilySums) {
  const struct {
    const char* family;
    i64 sum;
  } cases[] = {
      {"PT_pieceValuesMg", 2097},   {"PT_pieceValuesEg", 2518},   {"PT_PawnPassedMg", 95},
      {"PT_PawnPassedEg", 265},     {"PT_KnightMobilityMg", 119}, {"PT_KnightMobilityEg", 100},
      {"PT_BishopMobilityMg", 201}, {"PT_BishopMobilityEg", 178}, {"PT_RookMobilityMg", 21},
      {"PT_RookMobilityEg", 321},   {"PT_QueenMobilityMg", 290},  {"PT_QueenMobilityEg", 280},
      {"PT_KingSafety", 30450},     {"PT_AttackWeight", 12},
  };
  for (const auto& c : cases) EXPECT_EQ(familySum(c.family), c.sum) << c.family;
}

// Positions are 1-based, as in the weighted checksum. Each case checks the name, the value, the
// variable the entry points at, and that the variable itself holds that value.
TEST_F(ParamsTest, SpotChecksByPosition) {
  const struct {
    int position;
    const char* name;
    i32 value;
    const i32* var;
  } cases[] = {
      {1, "P_Pawn", 100, &P_Pawn},
      {19, "PT_pieceValuesEg[QUEEN]", 1175, &PT_pieceValuesEg[QUEEN]},
      {20, "PT_PstMg[PAWN][A1]", 0, &PT_PstMg[PAWN][A1]},
      {180, "PT_PstMg[KING][A1]", -5, &PT_PstMg[KING][A1]},
      {404, "PT_KingShield[0]", 5, &PT_KingShield[0]},
      {690, "PT_KingSafety[46]", 334, &PT_KingSafety[46]},
      {691, "PT_KingSafety[47]", 330, &PT_KingSafety[47]},
      {743, "PT_KingSafety[99]", 500, &PT_KingSafety[99]},
      {750, "PT_AttackWeight[QUEEN]", 5, &PT_AttackWeight[QUEEN]},
  };
  for (const auto& c : cases) {
    const TuneParam& p = tuneParams[c.position - 1];
    EXPECT_STREQ(p.name, c.name);
    EXPECT_EQ(p.value, c.value) << c.name;
    EXPECT_EQ(p.var, c.var) << c.name;
    EXPECT_EQ(*p.var, c.value) << c.name;
  }
}

// Middle-game entries are material plus a square bonus, so changing one record moves the table by
// the same amount. The EMPTY row holds zero everywhere.
TEST_F(ParamsTest, PieceSquareTablesHoldMaterialPlusSquare) {
  EXPECT_EQ(psqTableMg[PAWN][E2], 61);
  EXPECT_EQ(psqTableMg[PAWN][D2], 61);
  EXPECT_EQ(psqTableMg[KING][G1], 25);
  EXPECT_EQ(psqTableMg[KING][B1], 25);
  EXPECT_EQ(psqTableMg[QUEEN][D1], 953);
  EXPECT_EQ(psqTableEg[KING][E1], 0);
  EXPECT_EQ(psqTableEg[PAWN][A7], 207);
  for (int s = 0; s < 64; s++) {
    EXPECT_EQ(psqTableMg[EMPTY][s], 0);
    EXPECT_EQ(psqTableEg[EMPTY][s], 0);
  }
  // Files e-h mirror files d-a.
  for (int t = PAWN; t <= KING; t++)
    for (int s = 0; s < 64; s++) {
      // s ^ 7 flips the low three bits of the square index, which is the file within the rank.
      EXPECT_EQ(psqTableMg[t][s], psqTableMg[t][s ^ 7]);
      EXPECT_EQ(psqTableEg[t][s], psqTableEg[t][s ^ 7]);
    }
}

// Setting the A3 record changes A3 and its mirror H3 to 284 + 40. B3 keeps its own 284 + 10, and
// the end-game table keeps its old 337.
TEST_F(ParamsTest, FileARecordChangesFilesAAndH) {
  setParam("PT_PstMg[KNIGHT][A3]", 40);
  EXPECT_EQ(psqTableMg[KNIGHT][A3], 284 + 40);
  EXPECT_EQ(psqTableMg[KNIGHT][H3], 284 + 40);
  EXPECT_EQ(psqTableMg[KNIGHT][B3], 284 + 10);
  EXPECT_EQ(psqTableEg[KNIGHT][A3], 337 + 0);
}

// Writing the H record leaves index 7 equal to index 0, so the E to H records are not read for
// these arrays. Writing the B record shows at index 6, while index 4 keeps 15.
TEST_F(ParamsTest, MirroredPawnArraysIgnoreTheirOwnEToHRecords) {
  setParam("PT_PawnIsolatedMg[H]", 77);
  EXPECT_EQ(PT_PawnIsolatedMg[7], PT_PawnIsolatedMg[0]);
  setParam("PT_BackwardPawnEg[B]", 9);
  EXPECT_EQ(PT_BackwardPawnEg[6], 9);
  EXPECT_EQ(PT_BackwardPawnEg[4], 15);
}

// The piece-square table keeps the full 70000 and gives 70010 on D1, while param16 keeps only the
// low 16 bits: 70000 - 65536 = 4464.
TEST_F(ParamsTest, PsqTablesUseFullThirtyTwoBitValues) {
  setParam("PT_pieceValuesMg[ROOK]", 70000);
  EXPECT_EQ(psqTableMg[ROOK][D1], 70010);
  EXPECT_EQ(param16(PT_pieceValuesMg[ROOK]), (i16)(70000 - 65536));
}

// param16 keeps the low 16 bits as signed, so 65558 - 65536 = 22 and 32768 becomes -32768. param8
// keeps the low 8 bits as unsigned, so 259 gives 3 and -1 gives 255.
TEST_F(ParamsTest, ParameterWidthsAsRead) {
  EXPECT_EQ(param16(65558), 22);
  EXPECT_EQ(param16(-1), -1);
  EXPECT_EQ(param16(32768), -32768);
  EXPECT_EQ(param8(259), 3);
  EXPECT_EQ(param8(-1), 255);
}

// The expected values are indexed by piece type from 0 to 7, and an index of -1 also gives 0.
// After setParam the knight value follows the live parameter.
TEST_F(ParamsTest, PieceValueReadsTheLiveParameters) {
  const i32 expected[] = {0, 100, 325, 325, 500, 1000, 10000, 0};
  for (int t = 0; t <= 7; t++) EXPECT_EQ(pieceValue(t), expected[t]) << t;
  EXPECT_EQ(pieceValue(-1), 0);
  setParam("P_Knight", 300);
  EXPECT_EQ(pieceValue(KNIGHT), 300);
}

}  // namespace
