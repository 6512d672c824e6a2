/*
 * Turns the squares of a table's pieces into an index. The norm functions mark groups of slots,
 * the factor functions give each group a mixed-radix weight in the order the table names, and the
 * index functions encode the leading group (a king pair, three pieces or the leading pawns) and
 * then rank every other group as a set of squares. A table fills norm, then factors, and the probe
 * then fills squares and calls the index.
 */
#include "tablebase/encoding.h"

namespace {

// Group sizes of the slots from `start` on: runs of equal piece codes.
void normRuns(u8* norm, const u8* pieces, int n, int start) {
  // Only the first slot of a run gets its length; the other slots keep 0. Pieces {a,a,b} from 0
  // give {2,0,1}.
  for (int i = start; i < n;) {
    int run = 1;
    while (i + run < n && pieces[i + run] == pieces[i]) run++;
    norm[i] = (u8)run;
    i += run;
  }
}

i32 chooseSigned(int n, int k) { return (i32)egtb_detail::choose(n, k); }

// Index of every group from slot i on: each group's squares are a set, ranked
// among the squares that the slots before it leave free.
u64 encodeGroups(u64 index, int i, int n, const u8* norm, i32* squares, const i32* factor, int skipBelow) {
  while (i < n) {
    const int t = norm[i];
    // Sorting a group ascending makes its rank independent of the order of equal pieces.
    for (int a = i; a < i + t; a++)
      for (int b = a + 1; b < i + t; b++)
        if (squares[b] < squares[a]) {
          i32 x = squares[a];
          squares[a] = squares[b];
          squares[b] = x;
        }
    u64 s = 0;
    for (int m = i; m < i + t; m++) {
      const int p = squares[m];
      int j = 0;
      // j counts earlier squares below p, so p - j is its number among the squares they leave
      // free; with earlier squares {3,10}, p=12 gives 10.
      for (int l = 0; l < i; l++) j += p > squares[l];
      s += egtbBinomial[m - i][p - j - skipBelow];
    }
    index += s * (u64)factor[i];
    i += t;
  }
  return index;
}

}  // namespace

void egtbPieceNorm(u8* norm, const u8* pieces, int n, int encType) {
  for (int i = 0; i < n; i++) norm[i] = 0;
  // encType 0 encodes three pieces together, the others a pair of kings.
  norm[0] = (u8)(encType == 0 ? 3 : 2);
  normRuns(norm, pieces, n, norm[0]);
}

void egtbPawnNorm(u8* norm, const u8* pieces, int n, const u8* pawns) {
  for (int i = 0; i < n; i++) norm[i] = 0;
  norm[0] = pawns[0];
  if (pawns[1] > 0) norm[pawns[0]] = pawns[1];
  normRuns(norm, pieces, n, pawns[0] + pawns[1]);
}

u64 egtbPieceFactors(i32* factor, int n, int order, const u8* norm, int encType) {
  int free = 64 - norm[0];
  u64 f = 1;
  bool leadingPlaced = false;
  // Groups take weights in file order, with the leading group inserted at step `order`; the k ==
  // order test keeps the loop going when the leading group comes last. Each factor is the product
  // of the sizes of the groups before it.
  for (int i = norm[0], k = 0; i < n || k == order; k++) {
    if (k == order) {
      factor[0] = (i32)f;
      f *= (u64)egtbLeadGroupSize[encType];
      leadingPlaced = true;
    } else {
      factor[i] = (i32)f;
      // With norm {3,0,0,1,1} and order 0: factor[3] is the leading size, then factor[4] is that
      // size times 61.
      f *= (u64)chooseSigned(free, norm[i]);
      free -= norm[i];
      i += norm[i];
    }
  }
  // An order past the last group leaves the leading group unplaced and gives 0.
  return leadingPlaced ? f : 0;
}

u64 egtbPawnFactors(i32* factor, int n, int order, int order2, const u8* norm, int file) {
  int i = norm[0];
  // The second pawn group has its own turn at order2, so the main loop starts after it.
  if (order2 < EGTB_NO_ORDER2) i += norm[i];
  int free = 64 - i;
  u64 f = 1;
  bool leadingPlaced = false, secondPlaced = order2 >= EGTB_NO_ORDER2;
  for (int k = 0; i < n || k == order || k == order2; k++) {
    if (k == order) {
      factor[0] = (i32)f;
      f *= egtbLeadPawnSize[norm[0] - 1][file];
      leadingPlaced = true;
    } else if (k == order2) {
      factor[norm[0]] = (i32)f;
      f *= (u64)chooseSigned(48 - norm[0], norm[norm[0]]);
      secondPlaced = true;
    } else {
      factor[i] = (i32)f;
      f *= (u64)chooseSigned(free, norm[i]);
      free -= norm[i];
      i += norm[i];
    }
  }
  // 0 unless both ordered groups were placed.
  return leadingPlaced && secondPlaced ? f : 0;
}

u64 egtbPieceIndex(int n, int encType, const u8* norm, i32* squares, const i32* factor) {
  // Files and ranks are mirrored so that bits 2 and 5 of the first square are clear.
  if (squares[0] & 4)
    for (int i = 0; i < n; i++) squares[i] ^= 7;
  if (squares[0] & 0x20)
    for (int i = 0; i < n; i++) squares[i] ^= 0x38;
  int i = 0;
  while (i < n && egtbDiagSide[squares[i]] == 0) i++;
  // Reflects across the diagonal when the first off-diagonal square is in the leading group and on
  // the positive side.
  if (i < (encType == 0 ? 3 : 2) && i < n && egtbDiagSide[squares[i]] > 0)
    for (int m = 0; m < n; m++) squares[m] = egtbFlipDiag[squares[m]];

  u64 index;
  int next;
  if (encType == 0) {
    const int p0 = squares[0], p1 = squares[1], p2 = squares[2];
    // a and b count lower squares already taken: p0=5, p1=9, p2=2 gives a=1, b=0.
    const int a = p1 > p0;
    const int b = (p2 > p0) + (p2 > p1);
    if (egtbDiagSide[p0])
      index = (u64)(egtbTriangleIndex[p0] * 3906 + (p1 - a) * 62 + (p2 - b));
    else if (egtbDiagSide[p1])
      index = (u64)(23436 + egtbDiagIndex[p0] * 1736 + egtbLowerIndex[p1] * 62 + (p2 - b));
    else if (egtbDiagSide[p2])
      index = (u64)(30380 + egtbDiagIndex[p0] * 196 + (egtbDiagIndex[p1] - a) * 28 + egtbLowerIndex[p2]);
    else
      index = (u64)(31164 + egtbDiagIndex[p0] * 42 + (egtbDiagIndex[p1] - a) * 6 + (egtbDiagIndex[p2] - b));
    next = 3;
  } else {
    // Kings on the same or adjacent squares give -1, which no table size
    // admits; the probes never encode such a pair.
    index = (u64)(i64)egtbKingPairIndex[egtbTriangleIndex[squares[0]]][squares[1]];
    next = 2;
  }
  index *= (u64)factor[0];
  return encodeGroups(index, next, n, norm, squares, factor, 0);
}

int egtbLeadingPawnFile(i32* squares, int leadPawns) {
  for (int i = 1; i < leadPawns; i++)
    if (egtbPawnFlap[squares[i]] < egtbPawnFlap[squares[0]]) {
      i32 x = squares[0];
      squares[0] = squares[i];
      squares[i] = x;
    }
  return egtbFileFold[squares[0] & 7];
}

u64 egtbPawnIndex(int n, const u8* pawns, const u8* norm, i32* squares, const i32* factor) {
  if (squares[0] & 4)
    for (int i = 0; i < n; i++) squares[i] ^= 7;
  const int lead = pawns[0];
  // The other leading pawns are sorted by descending egtbPawnTwist for the ranking below.
  for (int i = 1; i < lead; i++)
    for (int j = i + 1; j < lead; j++)
      if (egtbPawnTwist[squares[i]] < egtbPawnTwist[squares[j]]) {
        i32 x = squares[i];
        squares[i] = squares[j];
        squares[j] = x;
      }
  const int t = lead - 1;
  u64 index = egtbLeadPawnOffset[t][egtbPawnFlap[squares[0]]];
  for (int i = t; i > 0; i--) index += egtbBinomial[t - i][egtbPawnTwist[squares[i]]];
  index *= (u64)factor[0];

  int i = lead;
  if (pawns[1] > 0) {
    // The other colour's pawns: ranked among the 48 pawn squares that the
    // leading pawns leave free.
    u8 one[EGTB_MAX_PIECES] = {};
    // A norm with one group at `lead` limits encodeGroups to the other colour's pawns; skipBelow 8
    // numbers their squares from 0.
    one[lead] = pawns[1];
    index = encodeGroups(index, lead, lead + pawns[1], one, squares, factor, 8);
    i = lead + pawns[1];
  }
  // The remaining groups are ranked among all 64 squares.
  return encodeGroups(index, i, n, norm, squares, factor, 0);
}
