/*
 * Keeps each thread's quiet-move ordering tables in ThreadData: two killers per ply, a counter
 * move per side and per from-to pair of the previous move, and history counters per side and
 * from-to pair. The update functions fill these tables. scoreQuietMoves turns them into keys: the
 * killers and the counter move get fixed keys, and every other move gets its history value.
 */
#include "search/ordering.h"

#include <cstring>
#include <utility>

#include "search/thread.h"

void clearKillers(ThreadData* t) { memset(t->killers, 0, sizeof t->killers); }
void clearCounterMoves(ThreadData* t) { memset(t->counterMoves, 0, sizeof t->counterMoves); }
void clearHistory(ThreadData* t) { memset(t->history, 0, sizeof t->history); }

void ageHistory(ThreadData* t) {
  // Dividing by 8 makes past results weigh less than new ones, e.g. 800 becomes 100.
  for (auto& side : t->history)
    for (auto& row : side)
      for (u16& h : row) h >>= 3;
}

void updateKillers(ThreadData* t, u8 ply, Move move) {
  // The ply is masked into the table. A move already in the first slot is not stored twice, and a
  // new move pushes the old first killer into the second slot.
  u32* k = t->killers[ply & (MAX_PLY - 1)];
  if (k[0] == move) return;
  k[1] = k[0];
  k[0] = move;
}

Move previousMove(const ThreadData* t) {
  if (t->currentPosition == t->positionStack) return 0;
  return (t->currentPosition - 1)->move;
}

static u32& counterSlot(ThreadData* t, Move prev) {
  return t->counterMoves[t->currentPosition->side & 1][moveFrom(prev) & 63][moveTo(prev) & 63];
}

void updateCounterMove(ThreadData* t, Move move) {
  Move prev = previousMove(t);
  if (prev) counterSlot(t, prev) = move;
}

void updateHistory(ThreadData* t, u8 depth, Move move) {
  u16& h = t->history[t->currentPosition->side & 1][moveFrom(move) & 63][moveTo(move) & 63];
  // Adds depth squared: depth 10 adds 100, while depth 2 adds 4.
  h = (u16)(h + depth * depth);
}

void scoreQuietMoves(ThreadData* t, u8 ply, MoveEntry* last, MoveEntry* first) {
  const u32* k = t->killers[ply & (MAX_PLY - 1)];
  const Move counter = counterSlot(t, previousMove(t));
  const u16(*hist)[64] = t->history[t->currentPosition->side & 1];
  for (MoveEntry* e = last; e >= first; e--) {
    const Move m = e->move;
    // The tests run in this order, so a move that is both a killer and the counter move gets the
    // killer key.
    if (m == k[0]) e->score = KILLER_KEY_0;
    else if (m == k[1]) e->score = KILLER_KEY_1;
    else if (m == counter) e->score = COUNTER_MOVE_KEY;
    else e->score = (i16)hist[moveFrom(m) & 63][moveTo(m) & 63];
  }
}

int killerToFront(ThreadData* t, u8 ply, MoveEntry* last, MoveEntry* first) {
  const u32* k = t->killers[ply & (MAX_PLY - 1)];
  const Move prev = previousMove(t);
  const Move counter = prev ? counterSlot(t, prev) : 0;
  auto wanted = [&](Move m) { return m == k[0] || m == k[1] || (counter && m == counter); };
  if (last->move == k[0] || last->move == k[1]) return 1;
  // Searches from last down to the entry above first and swaps the first match into last.
  for (MoveEntry* e = last; e > first; e--)
    if (wanted(e->move)) {
      std::swap(*e, *last);
      return 1;
    }
  return 0;
}

int counterMoveToFront(ThreadData* t, MoveEntry* last, MoveEntry* first) {
  const Move prev = previousMove(t);
  if (!prev) return 0;
  const Move counter = counterSlot(t, prev);
  for (MoveEntry* e = last; e > first; e--)
    if (e->move == counter) {
      std::swap(*e, *last);
      return 1;
    }
  return 0;
}

void sortByHistory(ThreadData* t, MoveEntry* last, MoveEntry* first) {
  const u16(*hist)[64] = t->history[t->currentPosition->side & 1];
  auto value = [&](Move m) { return hist[moveFrom(m) & 63][moveTo(m) & 63]; };
  const u16 pivot = value(last->move);
  for (MoveEntry* e = last - 1; e >= first; e--)
    if (value(e->move) > pivot) std::swap(*e, *last);
}
