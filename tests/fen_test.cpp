// FEN input and output, the checked replay of move lists, coordinate move text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/movegen.h"
#include "board/position.h"
#include "search/thread.h"
#include "tests/test_support.h"

namespace {

// Formats the record through getBoardFen into a stack buffer and returns it as a string. The
// written form holds only board, side, castling and en passant fields and ends in a blank, so
// every expected string below carries that trailing space.
std::string fenOf(const Position* p) {
  char buf[96];
  getBoardFen(p, buf);
  return buf;
}

// One reader case. A null `written` means the reader must refuse the text; otherwise it is the
// exact text getBoardFen gives for the loaded record.
struct FenCase {
  const char* fen;
  const char* written;  // getBoardFen after loading; null when refused
};

// Shared by the accept/write-back test and the refusal test, which replays only the null rows. The
// expected texts show the reader's rules. Clocks are never written. Castling letters are put in
// KQkq order whatever order or repeats they came in. Blanks, tabs and fields after the clocks are
// ignored. En passant and castling rights are dropped when the board cannot back them. Syntax
// errors and impossible positions yield no record at all.
const FenCase fenCases[] = {
    // Accepted as written, trailing blank included.
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - "},
    {"8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - -", "8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - - "},
    {"3rk2r/ppp2ppp/8/3Pp3/8/8/PPP2PPP/R3K2R w KQk d6 12 1", "3rk2r/ppp2ppp/8/3Pp3/8/8/PPP2PPP/R3K2R w KQk d6 "},
    {"3rk2r/ppp2ppp/8/3Pp3/8/8/PPP2PPP/R3K2R b KQk d3 12 1", "3rk2r/ppp2ppp/8/3Pp3/8/8/PPP2PPP/R3K2R b KQk d3 "},
    {"4k3/8/8/8/8/8/8/4K3 b - - 0 1", "4k3/8/8/8/8/8/8/4K3 b - - "},
    {"r3k2r/8/8/8/8/8/8/R3K2R w qkQKqK - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - "},
    {"  rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR   w\tKQkq  -  0  1 more fields here ",
     "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - "},
    {"rnbqkbnrXY/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/extra w KQkq - 0 1",
     "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - "},
    {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3 ",
     "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - "},
    {"rnbqkbnr/ppp1ppp1/8/3p3p/Q1P4P/8/PP1PPPP1/RNB1KBNR b KQkq -",
     "rnbqkbnr/ppp1ppp1/8/3p3p/Q1P4P/8/PP1PPPP1/RNB1KBNR b KQkq - "},
    {"1r2k3/P7/8/8/8/8/8/4K3 w - - 5 1", "1r2k3/P7/8/8/8/8/8/4K3 w - - "},
    // En passant: kept where no own pawn can take, or the capture is sound.
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 "},
    {"4k3/8/8/8/8/8/8/4K3 w - d6 0 1", "4k3/8/8/8/8/8/8/4K3 w - d6 "},
    {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", "4k3/8/8/8/3Pp3/8/8/4K3 b - d3 "},
    // ... dropped where make-move would corrupt the record.
    {"4k3/8/8/4P3/8/8/8/4K3 w - d6 0 1", "4k3/8/8/4P3/8/8/8/4K3 w - - "},
    {"4k3/8/8/3nP3/8/8/8/4K3 w - d6 0 1", "4k3/8/8/3nP3/8/8/8/4K3 w - - "},
    {"4k3/8/3n4/3pP3/8/8/8/4K3 w - d6 0 1", "4k3/8/3n4/3pP3/8/8/8/4K3 w - - "},
    {"4k3/8/8/8/4p3/8/8/4K3 b - d3 0 1", "4k3/8/8/8/4p3/8/8/4K3 b - - "},
    // Castling rights without their king or rook are dropped.
    {"4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1", "4k3/8/8/8/8/8/8/4K3 w - - "},
    {"r3k3/8/8/8/8/8/8/4K2R w KQkq - 0 1", "r3k3/8/8/8/8/8/8/4K2R w Kq - "},
    {"4k2r/8/8/8/8/8/8/R4K1R w KQk - 0 1", "4k2r/8/8/8/8/8/8/R4K1R w k - "},
    {"r3k2r/8/8/8/8/8/8/r3K2R w KQkq - 0 1", "r3k2r/8/8/8/8/8/8/r3K2R w Kkq - "},

    // Syntax refused.
    {"", nullptr},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", nullptr},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1", nullptr},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR white KQkq - 0 1", nullptr},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", nullptr},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq", nullptr},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1", nullptr},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/ w KQkq - 0 1", nullptr},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq - 0 1", nullptr},
    {"rnbqkbnr/pppppppp/8//8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", nullptr},
    {"rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", nullptr},
    {"rnbqkbnr/pppppppp/72/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", nullptr},
    {"rnbqkbnr/pppppppp/0/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", nullptr},
    {"rnbqkbnx/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", nullptr},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkx - 0 1", nullptr},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w -K - 0 1", nullptr},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -- 0 1", nullptr},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e 0 1", nullptr},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq i6 0 1", nullptr},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e5 0 1", nullptr},
    {"3rk2r/ppp2ppp/8/3Pp3/8/8/PPP2PPP/R3K2R w KQk d3 12 1", nullptr},
    {"3rk2r/ppp2ppp/8/3Pp3/8/8/PPP2PPP/R3K2R b KQk d6 12 1", nullptr},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - -1 1", nullptr},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - -99999999999999999999999 1", nullptr},

    // Impossible positions refused.
    {"8/8/8/8/8/8/8/4K3 w - - 0 1", nullptr},
    {"4k3/8/8/8/8/8/8/8 w - - 0 1", nullptr},
    {"4k3/8/8/8/8/8/8/K3K3 w - - 0 1", nullptr},
    {"4k2k/8/8/8/8/8/8/4K3 b - - 0 1", nullptr},
    {"4k3/8/8/8/8/8/4R3/4K3 w - - 0 1", nullptr},
    {"4k3/4r3/8/8/8/8/8/4K3 b - - 0 1", nullptr},
    {"4k3/8/8/8/8/8/3p4/4K3 b - - 0 1", nullptr},
    {"k7/pp6/8/QQQQQQQQ/QQQQQQQQ/8/8/K7 b - - 0 1", nullptr},
    {"4k3/8/8/8/P7/8/PPPPPPPP/4K3 b - - 0 1", nullptr},
    {"4k3/8/8/8/p7/8/pppppppp/4K3 w - - 0 1", nullptr},
    {"P3k3/8/8/8/8/8/8/4K3 w - - 0 1", nullptr},
    {"4k3/8/8/8/8/8/8/p3K3 w - - 0 1", nullptr},
    {"4k3/8/8/8/8/8/8/4K2p w - - 0 1", nullptr},
};

// Each accepted case is loaded, written out, checked against both incremental keys, then read back
// from its own written form to prove the write is lossless.
TEST(FenReader, AcceptRefuseAndWriteBack) {
  for (const FenCase& c : fenCases) {
    // resetGame returns null when the reader refuses the text.
    Position* p = resetGame(c.fen);
    if (!c.written) {
      EXPECT_EQ(p, nullptr) << "accepted: " << c.fen;
      continue;
    }
    ASSERT_NE(p, nullptr) << "refused: " << c.fen;
    EXPECT_EQ(fenOf(p), c.written) << c.fen;
    // The keys kept while loading must equal a full recomputation from the board.
    EXPECT_EQ(p->hashKey, computeHashKey(p)) << c.fen;
    EXPECT_EQ(p->hashPawnKey, computeHashPawnKey(p)) << c.fen;
    // What is written reads back as the same record.
    Position first = *p;
    Position* again = resetGame(c.written);
    ASSERT_NE(again, nullptr) << c.written;
    // The written form drops the clock, so the re-read record has clock 0; copying it over keeps
    // the byte comparison about everything else.
    first.halfMoves = again->halfMoves;  // the clock is not written
    // Compares raw bytes, so any field the reader leaves unset, or sets differently on the second
    // pass, makes this fail.
    EXPECT_EQ(memcmp(&first, again, sizeof first), 0) << c.written;
  }
}

TEST(FenReader, Fields) {
  Position* p = resetGame("8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - -");
  ASSERT_NE(p, nullptr);
  // Missing clock fields leave the half-move clock at 0.
  EXPECT_EQ(p->halfMoves, 0);
  // epFile 8 is the value for "no en passant file", as the "-" field here gives.
  EXPECT_EQ(p->epFile, 8);
  EXPECT_EQ(p->castle, 0);

  p = resetGame("3rk2r/ppp2ppp/8/3Pp3/8/8/PPP2PPP/R3K2R w KQk d6 12 1");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->epFile, 3);
  EXPECT_EQ(p->halfMoves, 12);
  // KQk gives 0x23. The side to move holds its rights in bits 0 and 1, and the opponent's short
  // right is bit 5.
  EXPECT_EQ(p->castle, 0x23);
  EXPECT_EQ(p->repetition, 0);
  // No move has been made from a freshly loaded record.
  EXPECT_EQ(p->move, 0u);

  // With Black to move the record holds the board mirrored.
  p = resetGame("4k3/8/8/8/8/8/8/4K3 b - - 0 1");
  ASSERT_NE(p, nullptr);
  // With Black to move, `us` shows Black's e8 king on E1, and both kings show on E1 and E8 after
  // mirroring.
  EXPECT_EQ(p->side, (u32)BLACK);
  EXPECT_EQ(p->us, squareBit(E1));
  EXPECT_EQ(kingsOf(p), squareBit(E1) | squareBit(E8));

  p = resetGame("r3k3/8/8/8/8/8/8/4K2R b Kq - 0 1");
  ASSERT_NE(p, nullptr);
  // Kq with Black to move gives 0x21. Black's long right lands in bit 0 and White's short right in
  // bit 5, the opponent's short bit.
  EXPECT_EQ(p->castle, 0x21);  // Black's long right is its own bit 0 now
}

// The clock field is read leniently. A leading sign is allowed and text after the digits is
// ignored. Text with no digits gives 0. 256 wraps to 0 and 300 to 44 (300 − 256). An overlong
// number saturates at 255, while "-1" is refused outright in the table above.
TEST(FenReader, HalfMoveClock) {
  struct Case {
    const char* clock;
    int halfMoves;
  };
  const Case cases[] = {{"0", 0},   {"12", 12},          {"255", 255}, {"256", 0},  {"300", 44},
                        {"+7", 7},  {"-0", 0},           {"abc", 0},   {"17xyz", 17},
                        {"99999999999999999999999999999", 255}};
  for (const Case& c : cases) {
    // Two bare kings with the clock field swapped in, so only the clock varies.
    std::string fen = std::string("4k3/8/8/8/8/8/8/4K3 w - - ") + c.clock + " 1";
    Position* p = resetGame(fen.c_str());
    ASSERT_NE(p, nullptr) << c.clock;
    EXPECT_EQ(p->halfMoves, c.halfMoves) << c.clock;
  }
}

// Every refusal, at whatever step, leaves the thread's record as it was.
TEST(FenReader, RefusalLeavesTheRecordUntouched) {
  // e2e4 and c7c5 are pawn moves and g1f3 is not, so the record spans the low slots. The four
  // slots saved below cover it.
  Position* p = resetGame(START_FEN, "e2e4 c7c5 g1f3");
  ASSERT_NE(p, nullptr);
  Position saved[4];
  memcpy(saved, mainThread.positionStack, sizeof saved);
  for (const FenCase& c : fenCases) {
    if (c.written) continue;
    // Called straight on the thread so the current pointer can be checked too. A return of 0 means
    // refused, and a null move list means no moves.
    EXPECT_EQ(setBoardFromFen(&mainThread, c.fen, nullptr), 0) << c.fen;
    EXPECT_EQ(mainThread.currentPosition, p);
    EXPECT_EQ(memcmp(saved, mainThread.positionStack, sizeof saved), 0) << c.fen;
  }
  // A null FEN is refused the same way and also leaves the current record in place.
  EXPECT_EQ(setBoardFromFen(&mainThread, nullptr, nullptr), 0);
  EXPECT_EQ(mainThread.currentPosition, p);
}

// Input length is not bounded by a buffer. Extra text after a complete FEN is ignored. A
// 100000-pawn rank or 100000 slashes are refused. 100000 repeated K letters are accepted like any
// repeated right. A 100000-digit clock saturates at 255.
TEST(FenReader, TextOfAnyLength) {
  std::string longTail = std::string(START_FEN) + std::string(100000, ' ') + "x";
  EXPECT_NE(resetGame(longTail.c_str()), nullptr);
  std::string longRank(100000, 'p');
  EXPECT_EQ(resetGame(longRank.c_str()), nullptr);
  std::string longField = "4k3/8/8/8/8/8/8/4K3 w " + std::string(100000, 'K') + " - 0 1";
  EXPECT_NE(resetGame(longField.c_str()), nullptr);
  std::string longClock = "4k3/8/8/8/8/8/8/4K3 w - - " + std::string(100000, '9') + " 1";
  Position* p = resetGame(longClock.c_str());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->halfMoves, 255);
  std::string slashes(100000, '/');
  EXPECT_EQ(resetGame((slashes + " w - - 0 1").c_str()), nullptr);
}

TEST(FenReader, UncheckedLoaderTakesImpossiblePositions) {
  // The unchecked loader writes into the current slot, so the slot is set first.
  mainThread.currentPosition = mainThread.positionStack;
  const char* fen = "4k3/8/8/8/8/8/4R3/4K3 w KQ - 0 1";  // Black in check, White to move
  // The checked reader refuses because the side not to move is in check. The unchecked one accepts
  // the same text and returns 1.
  EXPECT_EQ(setBoardFromFen(&mainThread, fen, nullptr), 0);
  EXPECT_EQ(setBoardFromFenUnchecked(&mainThread, fen), 1);
  Position* p = mainThread.currentPosition;
  // Even unchecked, the KQ rights are dropped because neither rook stands on its home square.
  EXPECT_EQ(fenOf(p), "4k3/8/8/8/8/8/4R3/4K3 w - - ");  // rights without rooks still go
  EXPECT_EQ(p->hashKey, computeHashKey(p));
  // Syntax is still checked by the unchecked loader: rank 9 is refused.
  EXPECT_EQ(setBoardFromFenUnchecked(&mainThread, "4k3/8/8/8/8/8/4R3/4K3 w - e9 0 1"), 0);
}

// --- Move lists -------------------------------------------------------------

TEST(FenMoves, IrreversibleMovesRebaseToSlotZero) {
  // The FEN is loaded above slot 0 on purpose. After e7e5, the last pawn move, the record is
  // rebased so that its result sits in slot 0, and g1f3 lands in slot 1.
  mainThread.currentPosition = mainThread.positionStack + 5;
  ASSERT_EQ(setBoardFromFen(&mainThread, START_FEN, "e2e4 e7e5 g1f3"), 1);
  EXPECT_EQ(mainThread.currentPosition, mainThread.positionStack + 1);
  EXPECT_EQ(fenOf(mainThread.positionStack), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 ");
  EXPECT_EQ(fenOf(mainThread.currentPosition), "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - ");
  // One reversible ply, g1f3, has passed since the last pawn move.
  EXPECT_EQ(mainThread.currentPosition->halfMoves, 1);
  EXPECT_EQ(mainThread.positionStack[0].move, 0x00150602u);  // g1f3 was made from it
}

// Four reversible knight moves from slot 3 end in slot 3 + 4 = 7, back on the start position.
// Repeated blanks and tabs between moves are skipped.
TEST(FenMoves, ReversibleMovesStackAboveTheFenSlot) {
  mainThread.currentPosition = mainThread.positionStack + 3;
  ASSERT_EQ(setBoardFromFen(&mainThread, START_FEN, "  g1f3   g8f6 f3g1\tf6g8 "), 1);
  Position* p = mainThread.currentPosition;
  EXPECT_EQ(p, mainThread.positionStack + 7);
  // The position equals the one in slot 3, which gives a repetition count of 1 and the same key.
  EXPECT_EQ(p->repetition, 1);
  EXPECT_EQ(p->hashKey, mainThread.positionStack[3].hashKey);
  EXPECT_EQ(p->hashKey, computeHashKey(p));
}

// Move lists that once corrupted the record: each is refused at the first
// move that is not legal, and the last good record stays current.
TEST(FenMoves, IllegalMoveStopsTheReplay) {
  // Each row is a FEN, a move list that fails somewhere, and the record expected to stay current.
  struct Case {
    const char* fen;
    const char* moves;
    const char* kept;  // getBoardFen of the current record afterwards
  };
  // The failing moves are a queen onto its own king, castling with no rook on h1, a pawn capturing
  // a king, and a king stepping next to the other king. The rest are garbage text, text glued to a
  // move, a pawn reaching the last rank with no promotion piece, and castling without the right.
  // In each row the kept FEN is the position before that move.
  const Case cases[] = {
      {START_FEN, "d1e1", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - "},
      {START_FEN, "e2e4 d1e1", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 "},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQK3 w KQkq - 0 1", "e1g1",
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQK3 w Qkq - "},
      {START_FEN, "e2e4 e7e6 d2d4 e8e7 e4e5 e7d6 e5d6",
       "rnbq1bnr/ppppkppp/4p3/4P3/3P4/8/PPP2PPP/RNBQKBNR b KQ - "},
      {START_FEN, "e2e4 e7e5 e1e2 e8e7 e2e3 e7e6 e3f4", "rnbq1bnr/pppp1ppp/4k3/4p3/4P3/4K3/PPPP1PPP/RNBQ1BNR w - - "},
      {START_FEN, "e2e4 e7e5 zz", "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 "},
      {START_FEN, "e2e4 e7e5x", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 "},
      {START_FEN, "e2e4 e7e5 g1f3extra", "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 "},
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8", "4k3/P7/8/8/8/8/8/4K3 w - - "},
      {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", "e1g1", "4k3/8/8/8/8/8/8/4K2R w - - "},
  };
  for (const Case& c : cases) {
    // Each row starts from slot 0 so rows do not stack on one another.
    mainThread.currentPosition = mainThread.positionStack;
    EXPECT_EQ(setBoardFromFen(&mainThread, c.fen, c.moves), 0) << c.moves;
    Position* p = mainThread.currentPosition;
    EXPECT_EQ(fenOf(p), c.kept) << c.moves;
    EXPECT_EQ(p->hashKey, computeHashKey(p)) << c.moves;
    // No replay may leave a king captured or duplicated.
    EXPECT_EQ(popCount(kingsOf(p)), 2) << c.moves;
  }
}

// The other road to a pawn taking a king: a FEN in which it could. Refused
// before any move is read.
TEST(FenMoves, PositionWithAKingEnPriseIsRefused) {
  // The current record and its bytes are compared after the refusal, so it must be neither moved
  // nor written.
  Position* p = resetGame();
  Position saved = *p;
  // The White pawn on d7 already attacks the Black king with White to move, so the FEN itself is
  // refused and d7e8q is never tried.
  EXPECT_EQ(setBoardFromFen(&mainThread, "4k3/3P4/8/8/8/8/8/4K3 w - - 0 1", "d7e8q"), 0);
  EXPECT_EQ(mainThread.currentPosition, p);
  EXPECT_EQ(memcmp(p, &saved, sizeof saved), 0);
}

TEST(FenMoves, PromotionsCastlingAndEnPassantReplay) {
  // The list exercises an en passant capture, Black castling short, a promotion capture on a8, a
  // rook recapture and White castling short.
  Position* p = resetGame("r3k2r/1P6/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1", "e5d6 e8g8 b7a8q f8a8 e1g1");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(fenOf(p), "r5k1/8/3P4/8/8/8/8/R4RK1 b - - ");
  // f8a8 is the last capture, so its result sits in slot 0 and e1g1 stacks on it in slot 1.
  EXPECT_EQ(p - mainThread.positionStack, 1);  // rebased at f8a8
}

TEST(FenMoves, LongListsStayInsideTheStack) {
  std::string moves;
  // 600 cycles of four reversible knight moves make 2400 plies that return to the start position.
  for (int i = 0; i < 600; i++) moves += "g1f3 g8f6 f3g1 f6g8 ";
  Position* p = resetGame(START_FEN, moves.c_str());
  ASSERT_NE(p, nullptr);
  // The clock wraps every 256 plies and the record moves down with it.
  EXPECT_EQ(p->halfMoves, 2400 % 256);
  // 2400 % 256 = 96. The clock wrapped and the record slot followed it, so the stack is never
  // overrun.
  EXPECT_EQ(p - mainThread.positionStack, 2400 % 256);
  // A whole number of cycles leaves the start position, whose key is in slot 0.
  EXPECT_EQ(p->hashKey, mainThread.positionStack[0].hashKey);
}

TEST(FenMoves, GameRecordKeepsRoomForASearch) {
  // A FEN into a slot too high for a search starts the record at slot 0.
  mainThread.currentPosition = mainThread.positionStack + GAME_RECORD_SLOTS;
  // With the current slot at GAME_RECORD_SLOTS, the FEN goes to slot 0 instead.
  ASSERT_EQ(setBoardFromFen(&mainThread, START_FEN, nullptr), 1);
  EXPECT_EQ(mainThread.currentPosition, mainThread.positionStack);
  // Reversible moves stop at the last slot of the game record.
  mainThread.currentPosition = mainThread.positionStack + GAME_RECORD_SLOTS - 2;
  // Loaded at GAME_RECORD_SLOTS − 2, g1f3 fills the last slot and g8f6 has no room. The replay
  // reports failure and the current record stays in that last slot.
  EXPECT_EQ(setBoardFromFen(&mainThread, START_FEN, "g1f3 g8f6"), 0);
  EXPECT_EQ(mainThread.currentPosition, mainThread.positionStack + GAME_RECORD_SLOTS - 1);
}

// --- Coordinate move text ------------------------------------------------------

TEST(MoveText, TextToMove) {
  // textToMove builds a move word from the pieces on the board without testing legality. e2e5 and
  // moves from empty squares still give words. With Black to move, the text is read in real
  // coordinates and turned into the mirrored word, so e7e5 equals White's E2-E4. A trailing
  // newline is accepted, but capitals, blanks inside a move or short text give 0.
  struct Case {
    const char* fen;
    const char* text;
    Move expected;
  };
  const Case cases[] = {
      {START_FEN, "e2e4", 0x001c0c01},
      {START_FEN, "g1f3", makeMoveWord(KNIGHT, G1, F3)},
      {START_FEN, "e2e5", makeMoveWord(PAWN, E2, E5)},  // syntax only
      {START_FEN, "a3a4", makeMoveWord(0, A3, A4)},     // empty from square: kind 0
      {START_FEN, "a3a7", makeMoveWord(KIND_CAPTURE, A3, A7)},
      {START_FEN, "g1f3q", makeMoveWord(KNIGHT, G1, F3, QUEEN)},
      {START_FEN, "e2e4\n", 0x001c0c01},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", "e7e5", makeMoveWord(PAWN, E2, E4)},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", "g8f6", makeMoveWord(KNIGHT, G1, F3)},
      {"1r2k3/P7/8/8/8/8/8/R3K2R w KQ - 0 1", "a7a8", makeMoveWord(KIND_PROMOTION, A7, A8)},
      {"1r2k3/P7/8/8/8/8/8/R3K2R w KQ - 0 1", "a7a8q", makeMoveWord(KIND_PROMOTION, A7, A8, QUEEN)},
      {"1r2k3/P7/8/8/8/8/8/R3K2R w KQ - 0 1", "a7b8n", makeMoveWord(KIND_PROMOTION_CAPTURE, A7, B8, KNIGHT)},
      {"1r2k3/P7/8/8/8/8/8/R3K2R w KQ - 0 1", "e1g1", MOVE_CASTLE_SHORT},
      {"1r2k3/P7/8/8/8/8/8/R3K2R w KQ - 0 1", "e1c1", MOVE_CASTLE_LONG},
      {"1r2k3/P7/8/8/8/8/8/R3K2R w KQ - 0 1", "a1a8", makeMoveWord(ROOK, A1, A8)},
      {"1r2k3/P7/8/8/8/8/8/R3K2R w KQ - 0 1", "h1h8", makeMoveWord(ROOK, H1, H8)},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", makeMoveWord(KIND_EN_PASSANT, E5, D6)},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", "e5d6", makeMoveWord(PAWN, E5, D6)},
      {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", "e4d3", makeMoveWord(KIND_EN_PASSANT, E5, D6)},
      // Malformed text is no move.
      {START_FEN, "", 0},
      {START_FEN, "e", 0},
      {START_FEN, "e2", 0},
      {START_FEN, "e2e", 0},
      {START_FEN, "i2e4", 0},
      {START_FEN, "e9e4", 0},
      {START_FEN, "e2e0", 0},
      {START_FEN, "E2E4", 0},
      {START_FEN, "e2 e4", 0},
      {START_FEN, "\xff\xff\xff\xff", 0},
  };
  for (const Case& c : cases) {
    Position* p = resetGame(c.fen);
    ASSERT_NE(p, nullptr) << c.fen;
    EXPECT_EQ(textToMove(p, c.text), c.expected) << c.text << " in " << c.fen;
  }
  // Null text gives 0, like empty text.
  EXPECT_EQ(textToMove(resetGame(), nullptr), 0u);
}

// The third field is the mirror flag. With 1, ranks are flipped, so the word for e2e4 prints as
// e7e5. A promotion piece of 0 prints no letter.
TEST(MoveText, MoveToText) {
  struct Case {
    Move move;
    int mirror;
    const char* text;
  };
  const Case cases[] = {
      {0x001c0c01, 0, "e2e4"},
      {0x001c0c01, 1, "e7e5"},
      {MOVE_CASTLE_SHORT, 0, "e1g1"},
      {MOVE_CASTLE_SHORT, 1, "e8g8"},
      {MOVE_CASTLE_LONG, 1, "e8c8"},
      {makeMoveWord(KIND_PROMOTION, A7, A8, QUEEN), 0, "a7a8q"},
      {makeMoveWord(KIND_PROMOTION_CAPTURE, A7, B8, KNIGHT), 1, "a2b1n"},
      {makeMoveWord(KIND_PROMOTION, H7, H8, ROOK), 0, "h7h8r"},
      {makeMoveWord(KIND_PROMOTION, H7, H8, BISHOP), 0, "h7h8b"},
      {makeMoveWord(KIND_PROMOTION, H7, H8, 0), 0, "h7h8"},
      {makeMoveWord(KIND_EN_PASSANT, E5, D6), 1, "e4d3"},
  };
  for (const Case& c : cases) {
    char buf[6];
    // The buffer is prefilled so the test shows which bytes moveToText writes.
    memset(buf, 'x', sizeof buf);
    moveToText(buf, c.move, c.mirror);
    EXPECT_STREQ(buf, c.text);
    // Byte 5 is zeroed even for four-letter moves, so the whole six-byte buffer is always
    // terminated.
    EXPECT_EQ(buf[5], '\0');
  }
}

// For every legal move in three positions, one with Black to move and one with an en passant file,
// printing with the side as mirror flag and parsing back must give the same move word.
TEST(MoveText, TextRoundTripOfEveryLegalMove) {
  const char* fens[] = {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                        "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
                        "rnbqkbnr/pp1p1ppp/8/2pPp3/8/8/PPP1PPPP/RNBQKBNR w KQkq c6 0 3"};
  for (const char* fen : fens) {
    Position* p = resetGame(fen);
    ASSERT_NE(p, nullptr) << fen;
    MoveEntry list[MAX_MOVES];
    MoveEntry* end = genLegalMoves(p, list);
    // At least six moves, so the round trip is not passed by an empty list.
    EXPECT_GE(end - list, 6);
    for (MoveEntry* e = list; e < end; e++) {
      char text[6];
      moveToText(text, e->move, (int)p->side);
      EXPECT_EQ(textToMove(p, text), e->move) << text << " in " << fen;
    }
  }
}

// epFile is set by hand to show that the writer picks the rank from the side to move: rank 6 when
// White moves, rank 3 when Black moves.
TEST(MoveText, FenWritesTheEnPassantSquareOfEitherSide) {
  Position* p = resetGame("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  p->epFile = 4;
  EXPECT_EQ(fenOf(p), "4k3/8/8/8/8/8/8/4K3 w - e6 ");
  p = resetGame("4k3/8/8/8/8/8/8/4K3 b - - 0 1");
  p->epFile = 4;
  EXPECT_EQ(fenOf(p), "4k3/8/8/8/8/8/8/4K3 b - e3 ");
}

}  // namespace
