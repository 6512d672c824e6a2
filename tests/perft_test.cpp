// Perft against the published counts: shallow depths in the default run, the
// full depths under the slow label.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "board/play.h"
#include "tests/test_support.h"

namespace {

// The counts are in depth order from depth 1. The loop in checkDepths stops at the first count
// over its cap, so each list must rise.
struct PerftCase {
  const char* name;
  const char* fen;
  std::vector<u64> leaves;  // depth 1, 2, ...
};

const PerftCase perftCases[] = {
    {"Start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
     {20, 400, 8902, 197281, 4865609, 119060324}},
    {"Kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
     {48, 2039, 97862, 4085603, 193690690}},
    {"RookEndgame", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", {14, 191, 2812, 43238, 674624, 11030083, 178633661}},
    {"Promotions", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
     {6, 264, 9467, 422333, 15833292, 706045033}},
    {"PromotionsMirrored", "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
     {6, 264, 9467, 422333, 15833292, 706045033}},
    {"KnightOnF2", "rnbqkb1r/pp1p1ppp/2p5/4P3/2B5/8/PPP1NnPP/RNBQK2R w KQkq - 0 6", {42, 1352, 53392}},
    {"Italian", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
     {46, 2079, 89890, 3894594, 164075551}},
    {"PawnOnD7", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", {44, 1486, 62379, 2103487, 89941194}},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const PerftCase& c, std::ostream* os) { *os << c.name; }

// Cap for the default run. For the start position, depths 1 to 4 run (197281 leaves) and the run
// stops before 4865609.
constexpr u64 SHALLOW_LEAVES = 250000;

// resetGame returns null when the FEN is refused, and then the whole case fails. Each depth is
// searched from the same record.
void checkDepths(const PerftCase& c, u64 maxLeaves) {
  ASSERT_NE(resetGame(c.fen), nullptr) << c.fen;
  for (size_t i = 0; i < c.leaves.size() && c.leaves[i] <= maxLeaves; i++)
    EXPECT_EQ(perft((u32)(i + 1)), c.leaves[i]) << c.name << " depth " << i + 1;
}

class Perft : public testing::TestWithParam<PerftCase> {};
class PerftSlow : public testing::TestWithParam<PerftCase> {};

TEST_P(Perft, ShallowDepths) { checkDepths(GetParam(), SHALLOW_LEAVES); }
// A cap of ~0ULL lets every listed depth run, up to the 706045033-leaf counts.
TEST_P(PerftSlow, FullDepths) { checkDepths(GetParam(), ~0ULL); }

// The case's own name becomes the test name, so the same table serves both suites.
std::string caseName(const testing::TestParamInfo<PerftCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Table, Perft, testing::ValuesIn(perftCases), caseName);
INSTANTIATE_TEST_SUITE_P(Table, PerftSlow, testing::ValuesIn(perftCases), caseName);

}  // namespace
