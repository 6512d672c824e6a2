// Properties of the evaluation over positions from seeded random playouts.
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "board/movegen.h"
#include "board/position.h"
#include "eval/evalcache.h"
#include "eval/evalinternal.h"
#include "tests/eval_fixture.h"
#include "tests/playout.h"

namespace {

class EvalPropertyTest : public EvalFixture {
 protected:
  // Positions met in random games from the start position.
  std::vector<Position> randomPositions(int games, int maxPlies, unsigned seed) {
    return randomPlayoutPositions(thread.get(), games, maxPlies, seed);
  }
  int scoreOf(const Position& pos) {
    thread->positionStack[0] = pos;
    thread->currentPosition = &thread->positionStack[0];
    return evaluate(thread.get());
  }
};

TEST_F(EvalPropertyTest, RandomPositionsKeepEveryInvariant) {
  std::vector<Position> positions = randomPositions(40, 120, 20240611);
  ASSERT_GT(positions.size(), 2000u);

  auto cached = std::make_unique<ThreadData>();
  allocHashEval(cached.get(), 1 << 12, 0, 0, 0);

  for (const Position& pos : positions) {
    // Incremental sums equal the from-scratch sums with the real tables.
    Position scratch = pos;
    ASSERT_EQ(computePsqMg(&scratch), pos.psqMg);
    ASSERT_EQ(computePsqEg(&scratch), pos.psqEg);

    // The record is left bit for bit as it was.
    thread->positionStack[0] = pos;
    thread->currentPosition = &thread->positionStack[0];
    int s = evaluate(thread.get());
    ASSERT_EQ(std::memcmp(&thread->positionStack[0], &pos, sizeof(Position)), 0);

    // With a cache: computed once, then found; the same score as without.
    cached->positionStack[0] = pos;
    cached->currentPosition = &cached->positionStack[0];
    ASSERT_EQ(evaluate(cached.get()), s);
    ASSERT_EQ(probeHashEval(cached.get()), s);
    ASSERT_EQ(evaluate(cached.get()), s);

    // Castling rights, en-passant file and the half-move clock play no part.
    Position other = pos;
    other.castle = (u8)(pos.castle ^ 0x33);
    other.epFile = (u8)(pos.epFile == 8 ? 3 : 8);
    other.halfMoves = (u8)(pos.halfMoves + 37);
    ASSERT_EQ(scoreOf(other), s);

    // The same board with the other side to move: the negation, within the
    // end-game truncations of the pawn terms.
    Position flipped = pos;
    flipPosition(&flipped);
    ASSERT_LE(std::abs(scoreOf(flipped) + s), 5);

    // Without pawns, exactly the negation.
    Position bare = pos;
    u64 pawns = pawnsOf(&bare);
    bare.typeBit0 &= ~pawns;
    bare.us &= ~pawns;
    bare.psqMg = computePsqMg(&bare);
    bare.psqEg = computePsqEg(&bare);
    int bareScore = scoreOf(bare);
    flipPosition(&bare);
    ASSERT_EQ(scoreOf(bare), -bareScore);
  }
  freeHashEval(cached.get());
}

TEST_F(EvalPropertyTest, ParallelEvaluationsAgreeThreads) {
  std::vector<Position> positions = randomPositions(10, 100, 7);
  std::vector<int> expected;
  for (const Position& pos : positions) expected.push_back(evaluateNoCache(&pos));

  constexpr int WORKERS = 4;
  std::vector<std::unique_ptr<ThreadData>> records;
  std::vector<std::thread> workers;
  std::vector<int> mismatches(WORKERS, 0);
  for (int w = 0; w < WORKERS; w++) {
    records.push_back(std::make_unique<ThreadData>());
    allocHashEval(records.back().get(), 256, 0, 0, 0);
  }
  for (int w = 0; w < WORKERS; w++)
    workers.emplace_back([&, w] {
      ThreadData* t = records[w].get();
      for (int round = 0; round < 3; round++)
        for (size_t i = 0; i < positions.size(); i++) {
          t->positionStack[0] = positions[i];
          t->currentPosition = &t->positionStack[0];
          mismatches[w] += evaluate(t) != expected[i];
        }
    });
  for (std::thread& w : workers) w.join();
  for (int w = 0; w < WORKERS; w++) {
    EXPECT_EQ(mismatches[w], 0);
    freeHashEval(records[w].get());
  }
}

}  // namespace
