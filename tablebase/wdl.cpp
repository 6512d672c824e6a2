/*
 * Answers win/draw/loss probes. egtbProbeWdl turns away positions the tables cannot hold, then
 * runs wdlSearch, a capture-only search that tries the captures other than en passant before
 * falling back to probeTable. En-passant captures are searched apart by egtbEnPassantBest and
 * merged in, because the tables ignore the en-passant square. probeTable finds the record by
 * material key, maps it on first use under egtbMutex, and readTable turns the pieces into an
 * index. Moves go into the position slots above pos, bounded by stackEnd, and pos->move is saved
 * and restored around each search.
 */
#include "tablebase/wdl.h"

#include <string>

#include "board/bitboard.h"
#include "board/legality.h"
#include "board/movegen.h"
#include "board/position.h"
#include "search/output.h"
#include "tablebase/mapping.h"
#include "tablebase/tablefile.h"

namespace {

// Ranks 1 and 8; a pawn on either makes the position unprobeable.
constexpr u64 BACK_RANKS = 0xFF000000000000FFULL;

// One past the last slot of the stack that holds pos, or null when the stack
// is not known (then only the fixed depth of the capture search bounds it).
const Position* stackEnd(const Position* pos) {
  const Position* base = positionStackBase(pos);
  return base ? base + POSITION_STACK_SIZE : nullptr;
}

// Maps and parses a table on its first probe; runs under egtbMutex. The
// state it leaves is final: ready, or failed with its message printed once.
u8 loadTable(EgtbEntry* e, const Position* pos, u64 key) {
  char name[EGTB_NAME_BYTES];
  egtbMaterialName(pos, name, e->key != key);
  const std::string path = egtbWdlDir + "/" + name + ".rtbw";
  u64 size;
  const u8* data = egtbMapFile(path.c_str(), &size);
  // A missing file fails without a message and only a damaged one prints. Either way the record is
  // marked failed for good, so later probes never retry it.
  if (!data) {
    e->ready.store(EGTB_FAILED, std::memory_order_release);
    return EGTB_FAILED;
  }
  if (!egtbParseWdl(e, data, size)) {
    printLocked("Corrupted table.\n");
    egtbUnmapFile(data, size);
    e->ready.store(EGTB_FAILED, std::memory_order_release);
    return EGTB_FAILED;
  }
  // data and mapSize are written before the release store, so a thread whose acquire load sees
  // READY also sees them.
  e->data = data;
  e->mapSize = size;
  e->ready.store(EGTB_READY, std::memory_order_release);
  return EGTB_READY;
}

// The stored value of the position in its table (0..4), or -1.
int readTable(const Position* pos, const EgtbEntry* e, u64 key) {
  const EgtbOrientation o = egtbOrientation(e->key, e->symmetric, key, pos->side);
  const int n = e->pieceCount;
  i32 squares[EGTB_MAX_PIECES];
  if (!e->hasPawns) {
    const auto* t = static_cast<const EgtbPieceEntry*>(e);
    const PairsHeader* pairs = t->pairs[o.side];
    // Pawnless tables fold every board symmetry into the index themselves:
    // their squares are read as they stand.
    const EgtbOrientation asStanding{o.colourFlip, 0, o.side};
    if (!pairs || !egtbFillSquares(pos, t->pieces[o.side], 0, n, asStanding, squares)) return -1;
    const u64 index = egtbPieceIndex(n, t->encType, t->norm[o.side], squares, t->factor[o.side]);
    return egtbDecodeValue(pairs, index);
  }
  const auto* t = static_cast<const EgtbPawnEntry*>(e);
  // Only the leading pawns are placed at first. The file of the leading pawn picks one of the four
  // file sections, and that section's piece list then fills the slots from pawns[0] on, keeping
  // the pawn squares already written.
  if (!egtbFillSquares(pos, t->file[0].pieces[0], 0, t->pawns[0], o, squares)) return -1;
  const int f = egtbLeadingPawnFile(squares, t->pawns[0]);
  const EgtbPawnFile& pf = t->file[f];
  const PairsHeader* pairs = pf.pairs[o.side];
  if (!pairs || !egtbFillSquares(pos, pf.pieces[o.side], t->pawns[0], n, o, squares)) return -1;
  const u64 index = egtbPawnIndex(n, t->pawns, pf.norm[o.side], squares, pf.factor[o.side]);
  return egtbDecodeValue(pairs, index);
}

// The table value of the position (-2..2); *success 0 when no table answers.
int probeTable(const Position* pos, int* success) {
  const u64 key = egtbMaterialKey(pos, 0);
  // Two bare kings are a draw with no table; *success keeps the value the caller gave it.
  if (key == egtbBareKingsKey()) return 0;
  EgtbEntry* e = egtbLookup(key);
  if (!e || e->pieceCount != popCount(occupancy(pos))) {
    *success = 0;
    return 0;
  }
  u8 state = e->ready.load(std::memory_order_acquire);
  // The state is read again under the lock because another thread may have loaded or failed the
  // table meanwhile, so loadTable runs at most once per record.
  if (state == EGTB_UNLOADED) {
    std::lock_guard<std::mutex> lock(egtbMutex);
    state = e->ready.load(std::memory_order_acquire);
    if (state == EGTB_UNLOADED) state = loadTable(e, pos, key);
  }
  const int value = state == EGTB_READY ? readTable(pos, e, key) : -1;
  if (value < 0 || value > 4) {
    *success = 0;
    return 0;
  }
  // Stored 0..4 shifts to -2..2; for example, 4 (win) gives 2.
  return value - 2;
}

int wdlSearch(Position* pos, int alpha, int beta, int* success, const Position* end) {
  MoveEntry list[MAX_MOVES];
  MoveEntry* last = genCaptures(pos, list);
  while (last > list) {
    const Move m = pickMove(list, last).move;
    // En-passant captures are left to egtbEnPassantBest.
    if (isMoveIllegal(pos, m) || moveKind(m) == KIND_EN_PASSANT) continue;
    // The child is written into pos + 1, so with no slot left the search fails instead.
    if (end && pos + 1 >= end) {
      *success = 0;
      return 0;
    }
    Position* child = makeMove(pos, m);
    const int v = -wdlSearch(child, -beta, -alpha, success, end);
    if (*success == 0) return 0;
    if (v > alpha) {
      // A capture at or above beta cuts off, and the value is only a lower bound, hence 2.
      if (v >= beta) {
        *success = 2;
        return v;
      }
      alpha = v;
    }
  }

  const int v = probeTable(pos, success);
  if (*success == 0) return 0;
  // The table beats every capture, so the value is exact. For example, with window (-2, 2), best
  // capture 0 and table 2, it returns 2 with flag 1.
  if (v > alpha) {
    *success = 1;
    return v;
  }
  *success = alpha > 0 ? 2 : 1;
  return alpha;
}

}  // namespace

// A symmetric table stores one side, and black to move reads it with colours and ranks flipped. A
// matching key reads the board as it stands. A differing key means the colours are swapped, so the
// flip applies and the other side is read; for example, white to move gives {8, 56, 1}.
EgtbOrientation egtbOrientation(u64 tableKey, bool symmetric, u64 positionKey, u32 sideToMove) {
  if (symmetric) return sideToMove == BLACK ? EgtbOrientation{8, 56, 0} : EgtbOrientation{0, 0, 0};
  if (positionKey == tableKey) return EgtbOrientation{0, 0, sideToMove == BLACK ? 1 : 0};
  return EgtbOrientation{8, 56, sideToMove == BLACK ? 0 : 1};
}

// Walks the piece list in runs of equal codes: a run of two codes needs exactly two such pieces on
// the board, and their squares fill consecutive slots in ascending order. Bit 3 of the code, after
// colourFlip, picks the colour and the low three bits pick the type.
bool egtbFillSquares(const Position* pos, const u8* pieces, int from, int n, EgtbOrientation o, i32* squares) {
  int i = from;
  while (i < n) {
    const u8 code = pieces[i];
    int run = 1;
    while (i + run < n && pieces[i + run] == code) run++;
    u64 set = egtbPieceSquares(pos, (code ^ o.colourFlip) >> 3, code & 7);
    if (popCount(set) != run) return false;
    for (; set; set = clearLsb(set)) squares[i++] = lsb(set) ^ o.squareFlip;
  }
  return true;
}

bool egtbPositionProbeable(const Position* pos) {
  if (pos->castle) return false;
  const u64 own = pos->us, other = enemyPieces(pos), kings = kingsOf(pos);
  if (popCount(kings & own) != 1 || popCount(kings & other) != 1) return false;
  if (pawnsOf(pos) & BACK_RANKS) return false;
  if (kingAttacks[lsb(kings & own)] & kings & other) return false;
  Position mover = *pos;  // the side that has just moved must not be in check
  flipPosition(&mover);
  return kingAttackers(&mover) == 0;
}

int egtbWdlSearch(Position* pos, int alpha, int beta, int* success) {
  const Move saved = pos->move;
  const int v = wdlSearch(pos, alpha, beta, success, stackEnd(pos));
  pos->move = saved;
  return v;
}

int egtbEnPassantBest(Position* pos, int* legalMoves, int* epCaptures, int* success) {
  const Move saved = pos->move;
  const Position* end = stackEnd(pos);
  MoveEntry list[MAX_MOVES];
  MoveEntry* last = genMoves(pos, list);
  // -3 is below every value, so it signals that no legal en-passant capture was searched.
  int best = -3;
  *legalMoves = *epCaptures = 0;
  for (MoveEntry* e = last - 1; e >= list; e--) {
    if (isMoveIllegal(pos, e->move)) continue;
    ++*legalMoves;
    if (moveKind(e->move) != KIND_EN_PASSANT) continue;
    ++*epCaptures;
    if (end && pos + 1 >= end) {
      *success = 0;
      break;
    }
    const int w = -wdlSearch(makeMove(pos, e->move), -2, 2, success, end);
    if (*success == 0) break;
    if (w > best) best = w;
  }
  pos->move = saved;
  return *success == 0 ? 0 : best;
}

int egtbProbeWdl(Position* pos, int* success) {
  *success = 1;
  if (!egtbPositionProbeable(pos)) {
    *success = 0;
    return 0;
  }
  const Move saved = pos->move;
  const Position* end = stackEnd(pos);
  int v = wdlSearch(pos, -2, 2, success, end);
  // With epFile 8 no en-passant capture is handled, and the capture search is the whole answer.
  if (pos->epFile == 8) {
    pos->move = saved;
    return v;
  }
  if (*success == 0) {
    pos->move = saved;
    return 0;
  }

  // En passant: the tables do not know the en-passant square.
  int legal = 0, ep = 0;
  const int epBest = egtbEnPassantBest(pos, &legal, &ep, success);
  pos->move = saved;
  if (*success == 0) return 0;
  if (epBest == -3) return v;
  if (epBest >= v) return epBest;
  if (v != 0) return v;
  // The other moves draw. When every legal move is an en-passant capture, one must be played and
  // its best value stands; otherwise a drawing move remains and the result is 0.
  if (ep == legal) return epBest;
  return 0;
}
