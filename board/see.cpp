// Static exchange evaluation: both sides keep capturing on the destination
// square with their least valuable attacker, each free to stop when going on
// would cost it.
#include "board/see.h"

#include <cstdio>

#include "board/attacks.h"
#include "board/bitboard.h"
#include "board/fen.h"
#include "board/legality.h"
#include "board/movegen.h"
#include "board/position.h"
#include "eval/eval.h"
#include "eval/evalparams.h"
#include "search/thread.h"

namespace {

bool landsOnEpSquare(const Position* p, u32 to) { return p->epFile < 8 && to == 40u + p->epFile; }

i32 valueOn(const Position* p, int sq) { return pieceValue(pieceTypeOn(p, sq)); }

// Every capture takes one attacker out of the occupancy, so an exchange has
// at most 64 captures after the move itself.
constexpr int EXCHANGE_CAPACITY = 1 + 64;

}  // namespace

i32 see(Position* p, Move m) {
  const u32 to = moveTo(m);
  i32 gain;
  if (landsOnEpSquare(p, to) || moveKind(m) == KIND_PROMOTION) {
    gain = P_Pawn;
  } else {
    gain = valueOn(p, (int)to);
    if (gain == P_King) return gain;
  }

  // The exchange runs on a private copy of the child's boards; the record
  // itself stays as make-move left it.
  const Position* child = makeMove(p, m);
  u64 us = child->us, b0 = child->typeBit0, b1 = child->typeBit1, b2 = child->typeBit2;
  u64 occ = b0 | b1 | b2;
  int s = (int)(to ^ 56);
  i32 onSquare = valueOn(child, s);

  i32 list[EXCHANGE_CAPACITY];
  int n = 0;
  list[n++] = gain;
  for (;;) {
    const u64 mine = us & occ;
    int type = EMPTY;
    u64 attackers = pawnAttackersOf[s] & b0 & ~b1 & ~b2 & mine;
    if (attackers) {
      type = PAWN;
    } else if ((attackers = knightAttacks[s] & b1 & ~b0 & ~b2 & mine)) {
      type = KNIGHT;
    } else {
      const u64 diagonal = bishopAttacks(s, occ);
      const u64 straight = rookAttacks(s, occ);
      if ((attackers = diagonal & b0 & b1 & mine))
        type = BISHOP;
      else if ((attackers = straight & b2 & ~b0 & ~b1 & mine))
        type = ROOK;
      else if ((attackers = (diagonal | straight) & b0 & b2 & mine))
        type = QUEEN;
      else if ((attackers = kingAttacks[s] & b1 & b2 & mine))
        type = KING;
    }
    if (!attackers || n == EXCHANGE_CAPACITY) break;
    list[n++] = onSquare;
    if (onSquare == P_King) break;

    occ ^= squareBit(lsb(attackers));
    onSquare = pieceValue(type);

    // The other side's turn: mirror the boards. The type planes keep the
    // captured pieces; only the exchange occupancy says who is gone.
    us = __builtin_bswap64((b0 | b1 | b2) ^ us);
    b0 = __builtin_bswap64(b0);
    b1 = __builtin_bswap64(b1);
    b2 = __builtin_bswap64(b2);
    occ = __builtin_bswap64(occ);
    s ^= 56;
  }

  if (n == 1) return gain;
  i64 t = 0;
  for (int i = n - 1; i >= 1; i--) {
    t = list[i] - t;
    if (t < 0) t = 0;
  }
  return (i32)(gain - t);
}

int seeIsNegative(Position* p, Move m) {
  i32 mover = valueOn(p, (int)moveFrom(m));
  i32 victim = valueOn(p, (int)moveTo(m));
  if (victim >= mover) return 0;
  return see(p, m) < 0;
}

i32 seeLazy(Position* p, Move m) {
  i32 mover = valueOn(p, (int)moveFrom(m));
  i32 victim = valueOn(p, (int)moveTo(m));
  if (victim > mover) return 1;
  return see(p, m);
}

i16 moveCaptureGain(const Position* p, Move m) {
  if (landsOnEpSquare(p, moveTo(m))) return (i16)P_Pawn;
  i32 v = valueOn(p, (int)moveTo(m));
  u32 promotion = movePromotion(m);
  if (promotion) return (i16)(v + pieceValue((int)promotion) - P_Pawn);
  return (i16)v;
}

namespace {

struct SeeCase {
  const char* fen;
  const char* move;
  i16 storedScore;
};

// Exchange positions with the scores once recorded for them; they are shown
// beside the computed values for comparison only.
constexpr SeeCase SEE_CASES[] = {
    {"3r3k/3r4/2n1n3/8/3p4/2PR4/1B1Q4/3R3K w - - 0 1", "c3d4", -125},
    {"1k1r4/1ppn3p/p4b2/4n3/8/P2N2P1/1PP1R1BP/2K1Q3 w - - 0 1", "d3e5", 150},
    {"1k1r3q/1ppn3p/p4b2/4p3/8/P2N2P1/1PP1R1BP/2K1Q3 w - - 0 1", "d3e5", -1025},
    {"rnb2b1r/ppp2kpp/5n2/4P3/q2P3B/5R2/PPP2PPP/RN1QKB2 w Q - 1 1", "e5f6", 325},
    {"r2q1rk1/2p1bppp/p2p1n2/1p2P3/4P1b1/1nP1BN2/PP3PPP/RN1QR1K1 b - - 1 1", "b3a1", 500},
    {"r1bqkb1r/2pp1ppp/p1n5/1p2p3/3Pn3/1B3N2/PPP2PPP/RNBQ1RK1 b kq - 2 1", "e5d4", 0},
    {"r1bq1r2/pp1ppkbp/4N1p1/n3P1B1/8/2N5/PPP2PPP/R2QK2R w KQ - 2 1", "e6d8", 625},
    {"rnq1k2r/1b3ppp/p2bpn2/1p1p4/3N4/1BN1P3/PPP2PPP/R1BQR1K1 b kq - 0 1", "c8c3", -625},
    {"rn2k2r/1bq2ppp/p2bpn2/1p1p4/3N4/1BN1P3/PPP2PPP/R1BQR1K1 b kq - 5 1", "c7c3", -625},
    {"r2qkbn1/ppp1pp1p/3p1rp1/3Pn3/4P1b1/2N2N2/PPP2PPP/R1BQKB1R b KQq - 2 1", "e5f3", 725},
    {"rnbq1rk1/pppp1ppp/4pn2/8/1bPP4/P1N5/1PQ1PPPP/R1B1KBNR b KQ - 1 1", "b4c3", 0},
    {"r4rk1/3nppbp/bq1p1np1/2pP4/8/2N2NPP/PP2PPB1/R1BQR1K1 b - - 1 1", "f6d5", -225},
    {"r4rk1/1q1nppbp/b2p1np1/2pP4/8/2N2NPP/PP2PPB1/R1BQR1K1 b - - 1 1", "f6d5", -850},
    {"1r3r2/5p2/4p2p/2k1n1P1/2PN1nP1/1P3P2/8/2KR1B1R b - - 0 29", "h6g5", 100},
    {"1r3r2/5p2/4p2p/4n1P1/kPPN1nP1/5P2/8/2KR1B1R b - - 0 1", "h6g5", 100},
    {"2r2rk1/5pp1/pp5p/q2p4/P3n3/1Q3NP1/1P2PP1P/2RR2K1 b - - 1 22", "c8c1", 0},
    {"1r3r1k/p4pp1/2p1p2p/qpQP3P/2P5/3R4/PP3PP1/1K1R4 b - - 0 1", "b5c4", 0},
    {"1r5k/p4pp1/2p1p2p/qpQP3P/2P2P2/1P1R4/P4rP1/1K1R4 b - - 0 1", "b5c4", 0},
    {"r2q1rk1/1b2bppp/p2p1n2/1ppNp3/3nP3/P2P1N1P/BPP2PP1/R1BQR1K1 w - - 4 14", "d5e7", 0},
    {"rnbqrbn1/pp3ppp/3p4/2p2k2/4p3/3B1K2/PPP2PPP/RNB1Q1NR w - - 0 1", "d3e4", 275},
    {"rnb1k2r/p3p1pp/1p3p1b/7n/1N2N3/3P1PB1/PPP1P1PP/R2QKB1R w KQkq - 0 1", "g3b8", 0},
    {"r1b1k2r/p4npp/1pp2p1b/7n/1N2N3/3P1PB1/PPP1P1PP/R2QKB1R w KQkq - 0 1", "e4f6", -225},
    {"2r1k3/pbr3pp/5p1b/2KB3n/1N2N3/3P1PB1/PPP1P1PP/R2Q3R w - - 0 1", "g3c7", 175},
    {"r4k2/p2P2pp/8/1pb5/1Nn1P1n1/5Q2/PPP4P/R3K1NR w KQ - 0 1", "d7d8q", 0},
    {"5k2/p2P2pp/1b6/1p6/1Nn1P1n1/8/PPP4P/R2QK1NR w KQ - 0 1", "d7d8q", -625},
};

// The first capture or promotion in pick order that is legal; 0 when none.
Move bestLegalCapture(const Position* p) {
  MoveEntry list[MAX_MOVES];
  MoveEntry* end = genCaptures(p, list);
  while (end != list) {
    MoveEntry e = pickMove(list, end);
    if (!isMoveIllegal(p, e.move)) return e.move;
  }
  return 0;
}

}  // namespace

void seeTest(ThreadData* t) {
  int number = 0;
  for (const SeeCase& c : SEE_CASES) {
    number++;
    // Some cases leave the side not to move in check: load them as they are.
    setBoardFromFenUnchecked(t, c.fen);
    Position* p = t->currentPosition;
    Move m = textToMove(p, c.move);
    Move best = bestLegalCapture(p);

    std::printf("\n");
    std::printf("TestCase %2i                      ", number);
    std::printf("Score:          %5i\n", c.storedScore);
    std::printf("Move:           %8s      ", c.move);
    std::printf("SEE move:       %8i\n", m ? see(p, m) : 0);
    char text[16] = "none";
    if (best) moveToText(text, best, (int)p->side);
    std::printf("Best:           %8s      ", text);
    std::printf("SEE best:       %8i\n", best ? see(p, best) : 0);
  }
}
