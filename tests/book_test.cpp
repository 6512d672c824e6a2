// PolyGlot book: keys, move text, the file lookup on small books written
// here, and the real book when it is present.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "board/fen.h"
#include "frontend/book.h"
#include "frontend/state.h"
#include "tests/engine_session.h"
#include "tests/process.h"
#include "tests/test_support.h"

namespace {

const char* const START_BOARD_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ";

// The buffer holds two squares of two characters, an optional promotion letter and the terminator,
// so five characters of text at most.
std::string moveText(u16 move) {
  char buf[6];
  bookMoveToText(buf, move);
  return buf;
}

// Serialises an entry in the 16-byte big-endian layout that bookReadEntry expects: eight key bytes
// most significant first, then two move bytes, two weight bytes and four learn bytes.
std::string entryBytes(const BookEntry& e) {
  std::string s;
  for (int i = 7; i >= 0; --i) s += static_cast<char>(e.key >> (8 * i));
  s += static_cast<char>(e.move >> 8);
  s += static_cast<char>(e.move);
  s += static_cast<char>(e.weight >> 8);
  s += static_cast<char>(e.weight);
  for (int i = 3; i >= 0; --i) s += static_cast<char>(e.learn >> (8 * i));
  return s;
}

// A move word whose text is distinct for every i below 4096.
u16 distinctMove(int i) { return static_cast<u16>(((i / 64) % 64) << 6 | (i % 64)); }

}  // namespace

TEST(BookKey, TableHoldsThePublishedKeys) {
  // First, last and the section boundaries of the Random64 table.
  EXPECT_EQ(bookRandomKeys[0], 0x9D39247E33776D41ULL);
  EXPECT_EQ(bookRandomKeys[767], 0xD20D8C88C8FFE65FULL);
  EXPECT_EQ(bookRandomKeys[BOOK_KEY_CASTLE], 0x31D71DCE64B2C310ULL);
  EXPECT_EQ(bookRandomKeys[BOOK_KEY_EP], 0x70CC73D90BC26E24ULL);
  EXPECT_EQ(bookRandomKeys[BOOK_KEY_TURN], 0xF8D626AAAF278509ULL);
}

// Each case differs from its partner only in the en-passant field, so XOR-ing the two keys leaves
// just that field's part of the key: one file's en-passant key when a pawn of the side to move
// stands beside the double-stepped pawn, and zero otherwise.
TEST(BookKey, EnPassantKeyOnlyBesideACapturingPawn) {
  struct Case {
    const char* withEp;
    const char* withoutEp;
    int epKey;  // -1: the en-passant field adds nothing
  };
  const Case cases[] = {
      // White pawn on b5 beside a5, and on g5 beside h5: the edge files.
      {"4k3/8/8/pP6/8/8/8/4K3 w - a6 ", "4k3/8/8/pP6/8/8/8/4K3 w - - ", 0},
      {"4k3/8/8/6Pp/8/8/8/4K3 w - h6 ", "4k3/8/8/6Pp/8/8/8/4K3 w - - ", 7},
      // A pawn on the far edge is not beside the a-file pawn.
      {"4k3/8/8/p6P/8/8/8/4K3 w - a6 ", "4k3/8/8/p6P/8/8/8/4K3 w - - ", -1},
      // Black pawn on d4 beside e4; a white pawn there does not count.
      {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 ", "4k3/8/8/8/3pP3/8/8/4K3 b - - ", 4},
      {"4k3/8/8/8/3PP3/8/8/4K3 b - e3 ", "4k3/8/8/8/3PP3/8/8/4K3 b - - ", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.withEp);
    // epKey is the target's file index counted from a, so a6 uses BOOK_KEY_EP + 0 and h6 uses
    // BOOK_KEY_EP + 7.
    const u64 expected = c.epKey < 0 ? 0 : bookRandomKeys[BOOK_KEY_EP + c.epKey];
    EXPECT_EQ(bookKeyFromFen(c.withEp) ^ bookKeyFromFen(c.withoutEp), expected);
  }
}

TEST(BookKey, MalformedTextDoesNotOverrun) {
  // Only getBoardFen's text reaches the book, but nothing may break on worse.
  const std::string longRank(200, 'p');
  const char* texts[] = {"", "w", "99999999/8/8/8/8/8/8/8 w KQkq e3", "8/8/8/8/8/8/8/8/8/8/8/8/8 b - z9",
                         "pppppppppppp/PPPPPPPPPPP w QQQQQQQQQQ h3", longRank.c_str()};
  // The results are discarded; these calls only have to return without reading past the text.
  for (const char* t : texts) bookKeyFromFen(t);
  // A bare board with black to move, no castling and no en-passant target adds no key at all, so
  // the key is zero.
  EXPECT_EQ(bookKeyFromFen("8/8/8/8/8/8/8/8 b - -"), 0u);
}

TEST(BookMoveText, DecodesMovesAndRewritesCastling) {
  const struct {
    u16 move;
    const char* text;
  } cases[] = {
      {0x031C, "e2e4"}, {0x0D24, "e7e5"}, {0x4D3C, "e7e8q"}, {0x1D3C, "e7e8n"}, {0x2D3C, "e7e8b"},
      {0x3341, "f2b1r"}, {0x0000, "a1a1"}, {0x0FFF, "h8h8"},
      // Castling is stored as the king taking its own rook.
      {0x0107, "e1g1"}, {0x0100, "e1c1"}, {0x0F3F, "e8g8"}, {0x0F38, "e8c8"},
      // Promotion codes the format does not define carry no promotion.
      {0x5D3C, "e7e8"}, {0x7D3C, "e7e8"},
  };
  for (const auto& c : cases) EXPECT_EQ(moveText(c.move), c.text) << std::hex << c.move;
}

// Sixteen bytes 1 to 16 form one whole entry, and the following 15 bytes are one short of a second
// entry, so the second read must fail.
TEST(BookReadEntry, ReadsBigEndianFieldsAndRefusesAPartialEntry) {
  std::string bytes;
  for (int i = 1; i <= 16; ++i) bytes += static_cast<char>(i);
  bytes += bytes.substr(0, 15);
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  BookEntry e{};
  EXPECT_EQ(bookReadEntry(f, &e), 0);
  EXPECT_EQ(e.key, 0x0102030405060708ULL);
  EXPECT_EQ(e.move, 0x090A);
  EXPECT_EQ(e.weight, 0x0B0C);
  EXPECT_EQ(e.learn, 0x0D0E0F10u);
  EXPECT_EQ(bookReadEntry(f, &e), 1);
  std::fclose(f);
}

// Small books written by the tests, keyed around the start position's key.
class BookFileTest : public ::testing::Test {
 protected:
  // The book switches are globals; they are saved here and restored in TearDown so later tests see
  // them unchanged, and random choice is off so each probe returns one fixed move.
  void SetUp() override {
    dir_ = makeTempDir();
    path_ = dir_ + "/test.bin";
    savedEnabled_ = engineState.bookEnabled;
    savedRand_ = engineState.randBook;
    engineState.bookEnabled = 1;
    engineState.randBook = 0;
  }
  void TearDown() override {
    engineState.bookEnabled = savedEnabled_;
    engineState.randBook = savedRand_;
    removeTree(dir_);
  }

  // The optional tail is raw bytes appended after the whole entries, which lets a test make the
  // file length not a multiple of 16.
  void writeBook(const std::vector<BookEntry>& entries, const std::string& tail = "") {
    std::string bytes;
    for (const BookEntry& e : entries) bytes += entryBytes(e);
    writeFile(path_, bytes + tail);
  }

  // bookProbe's result and text, and everything it printed.
  int probe(std::string* text, std::string* printed = nullptr) {
    // Starts empty so that text comes back as "" when bookProbe writes nothing.
    char buf[6] = "";
    testing::internal::CaptureStdout();
    const int r = bookProbe(path_.c_str(), buf, START_FEN);
    const std::string out = testing::internal::GetCapturedStdout();
    if (printed) *printed = out;
    *text = buf;
    return r;
  }

  std::string listing(int* result = nullptr) {
    testing::internal::CaptureStdout();
    const int r = bookPrintMoves(path_.c_str(), START_FEN);
    if (result) *result = r;
    return testing::internal::GetCapturedStdout();
  }

  // The key the probes look up, derived once from the counter-free start board.
  const u64 key_ = bookKeyFromFen(START_BOARD_FEN);
  std::string dir_, path_;
  i32 savedEnabled_ = 0, savedRand_ = 0;
};

TEST_F(BookFileTest, BisectionFindsEveryRunOfTheKey) {
  // Books of 1 to 9 entries, the key's run of 1 to 3 entries at every place,
  // smaller keys before it and larger keys after it.
  for (int n = 1; n <= 9; ++n) {
    for (int run = 1; run <= 3 && run <= n; ++run) {
      for (int start = 0; start + run <= n; ++start) {
        SCOPED_TRACE(testing::Message() << "entries " << n << ", run " << run << " at " << start);
        std::vector<BookEntry> book;
        std::string expected;
        for (int i = 0; i < n; ++i) {
          // Keys rise strictly through the file: before the run they count up to key_ - 1, the run
          // holds key_, and after it they count up from key_ + 1. For 5 entries with a run of 2 at
          // 1 the keys are key_-1, key_, key_, key_+1, key_+2.
          const u64 k = i < start ? key_ - (start - i) : i < start + run ? key_ : key_ + (i - start - run + 1);
          book.push_back({k, distinctMove(i), 1, 0});
          if (k == key_) {
            char line[64];
            // Every weight is 1, so each listed move shows 100/run percent, printed as width 5
            // with two decimals: a run of 3 gives "33.33%".
            std::snprintf(line, sizeof line, "move=%s weight=%5.2f%%\n", moveText(distinctMove(i)).c_str(),
                          100.0 / run);
            expected += line;
          }
        }
        writeBook(book);
        std::string text;
        EXPECT_EQ(probe(&text), 0);
        // With random choice off the probe plays the first entry of the run, which is the one at
        // index start.
        EXPECT_EQ(text, moveText(distinctMove(start)));
        EXPECT_EQ(listing(), expected);
      }
    }
  }
}

TEST_F(BookFileTest, KeyOutsideTheBookFindsNothing) {
  // The miss line prints the key in decimal.
  const std::string noKey = std::to_string(key_) + ": No such key\n";
  const std::vector<std::vector<u64>> books = {
      {key_ + 1},  {key_ - 1},  {key_ + 1, key_ + 2, key_ + 3}, {key_ - 3, key_ - 2, key_ - 1},
      {key_ - 1, key_ + 1}, {0, 1, key_ - 1, key_ + 1, ~0ULL}, {~0ULL, ~0ULL}, {0, 0, 0},
  };
  for (const auto& keys : books) {
    SCOPED_TRACE(testing::Message() << keys.size() << " entries, first " << keys.front());
    std::vector<BookEntry> book;
    for (u64 k : keys) book.push_back({k, 0x031C, 1, 0});
    writeBook(book);
    std::string text;
    EXPECT_EQ(probe(&text), 1);
    int r = 0;
    EXPECT_EQ(listing(&r), noKey);
    EXPECT_EQ(r, 1);
  }
  // A key that is not found leaves the book switched on, unlike a missing file.
  EXPECT_EQ(engineState.bookEnabled, 1);
}

TEST_F(BookFileTest, HundredCandidatesPlayButHundredAndOneDoNot) {
  for (int count : {100, 101}) {
    SCOPED_TRACE(count);
    // Entries with the neighbouring keys fence the run on both sides, so the limit is tested on
    // the run alone.
    std::vector<BookEntry> book = {{key_ - 1, 0x0FFF, 1, 0}};
    // Moves start at distinctMove(1), so the first candidate differs from the fences' 0x0FFF.
    for (int i = 0; i < count; ++i) book.push_back({key_, distinctMove(i + 1), 1, 0});
    book.push_back({key_ + 1, 0x0FFF, 1, 0});
    writeBook(book);
    std::string text, printed;
    int listed = 0;
    const int probed = probe(&text, &printed);
    const std::string out = listing(&listed);
    if (count == 100) {
      EXPECT_EQ(probed, 0);
      EXPECT_EQ(text, moveText(distinctMove(1)));
      EXPECT_EQ(printed, "");
      EXPECT_EQ(listed, 0);
      // One line per candidate, and rfind at position 0 checks that the listing starts with the
      // first one at 1/100 of the weight, "1.00%".
      EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 100);
      EXPECT_EQ(out.rfind("move=" + moveText(distinctMove(1)) + " weight= 1.00%\n", 0), 0u);
    } else {
      EXPECT_EQ(probed, 1);
      // The probe prints the refusal with a "#DEBUG: " prefix, while the listing below prints the
      // same text without it.
      EXPECT_EQ(printed, "#DEBUG: Too many moves in this position (max=100)\n");
      EXPECT_EQ(listed, 1);
      EXPECT_EQ(out, "Too many moves in this position (max=100)\n");
    }
  }
}

// Tail lengths 1 to 15 never complete an entry, so whatever the bisection computes from the file
// size must round down to whole entries.
TEST_F(BookFileTest, PartialTailIsIgnored) {
  // The tail holds the start of one more entry of the key; bisection must
  // still land on whole entries.
  const std::string tailOfKey = entryBytes({key_, 0x0D24, 7, 0});
  for (int tail = 1; tail <= 15; ++tail) {
    SCOPED_TRACE(tail);
    writeBook({{key_ - 2, 0x0FFF, 1, 0}, {key_ - 1, 0x0FFF, 1, 0}, {key_, 0x031C, 1, 0}, {key_, 0x02DB, 3, 0}},
              tailOfKey.substr(0, tail));
    std::string text;
    EXPECT_EQ(probe(&text), 0);
    EXPECT_EQ(text, "e2e4");
    // Weights 1 and 3 give 25% and 75%; the tail's weight 7 would change both if it were counted.
    EXPECT_EQ(listing(), "move=e2e4 weight=25.00%\nmove=d2d4 weight=75.00%\n");

    // Only smaller keys whole: the key in the tail is not an entry.
    writeBook({{key_ - 2, 0x0FFF, 1, 0}, {key_ - 1, 0x0FFF, 1, 0}}, tailOfKey.substr(0, tail));
    EXPECT_EQ(probe(&text), 1);
  }
}

// Sizes 0, 8 and 15 are all below one 16-byte entry.
TEST_F(BookFileTest, FilesShorterThanOneEntryFindNothing) {
  const std::string keyBytes = entryBytes({key_, 0x031C, 1, 0});
  for (size_t size : {0, 8, 15}) {
    SCOPED_TRACE(size);
    writeFile(path_, keyBytes.substr(0, size));
    std::string text;
    EXPECT_EQ(probe(&text), 1);
    EXPECT_EQ(listing(), std::to_string(key_) + ": No such key\n");
    EXPECT_EQ(engineState.bookEnabled, 1);
  }
}

TEST_F(BookFileTest, FirstCandidateInFileOrderWhateverItsWeight) {
  // The first entry has the smallest weight and the second the largest, so the result shows weight
  // plays no part when random choice is off; three probes show it does not vary.
  writeBook({{key_, 0x0D24, 1, 0}, {key_, 0x031C, 60000, 0}, {key_, 0x02DB, 0, 0}});
  std::string text;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(probe(&text), 0);
    EXPECT_EQ(text, "e7e5");
  }
}

// With a weight total of zero each move still prints 0.00% and the listing succeeds.
TEST_F(BookFileTest, AllWeightsZeroPrintZeroPercent) {
  writeBook({{key_, 0x031C, 0, 0}, {key_, 0x02DB, 0, 0}});
  int r = 1;
  EXPECT_EQ(listing(&r), "move=e2e4 weight= 0.00%\nmove=d2d4 weight= 0.00%\n");
  EXPECT_EQ(r, 0);
}

TEST_F(BookFileTest, RandBookDrawsOnceFromATimeSeed) {
  std::vector<BookEntry> book;
  for (int i = 0; i < 7; ++i) book.push_back({key_, distinctMove(i), 1, 0});
  writeBook(book);
  engineState.randBook = 1;
  // The draw is rand() right after srand(time): repeat until the second
  // does not change during the probe.
  for (int attempt = 0; attempt < 10; ++attempt) {
    const time_t before = std::time(nullptr);
    std::string text;
    ASSERT_EQ(probe(&text), 0);
    // The probe crossed a second boundary, so its seed is unknown; try again.
    if (std::time(nullptr) != before) continue;
    // Reproduce the probe's seed and its single draw; the index into the seven candidates is
    // rand() % 7.
    std::srand(static_cast<unsigned>(before));
    EXPECT_EQ(text, moveText(distinctMove(std::rand() % 7)));
    return;
  }
  FAIL() << "the clock kept changing during the probe";
}

// Only the probe turns the book off on a missing file; the listing reports the error text of the
// failed open on stderr and returns 1.
TEST_F(BookFileTest, MissingFileTurnsTheBookOff) {
  const std::string missing = dir_ + "/missing.bin";
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  EXPECT_EQ(bookPrintMoves(missing.c_str(), START_FEN), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), missing + ": No such file or directory\n");
  EXPECT_EQ(engineState.bookEnabled, 1);  // the console listing leaves it alone

  char buf[6] = "";
  EXPECT_EQ(bookProbe(missing.c_str(), buf, START_FEN), 1);
  EXPECT_EQ(engineState.bookEnabled, 0);
}

// Tests on the real book, skipped when the file is not found under testDataDir().
class BookRealTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = testDataDir() + "/polyglot/book.bin";
    if (FILE* f = std::fopen(path_.c_str(), "rb")) {
      std::fclose(f);
    } else {
      GTEST_SKIP() << "real book not found at " << path_ << " (set TARVELION_DATA)";
    }
  }
  std::string listing(const char* fen) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(bookPrintMoves(path_.c_str(), fen), 0);
    return testing::internal::GetCapturedStdout();
  }
  std::string path_;
};

TEST_F(BookRealTest, StartPositionListing) {
  EXPECT_EQ(listing(START_BOARD_FEN),
            "move=e2e4 weight=39.40%\n"
            "move=d2d4 weight=36.55%\n"
            "move=g1f3 weight=12.16%\n"
            "move=c2c4 weight=10.70%\n"
            "move=g2g3 weight= 0.79%\n"
            "move=b2b3 weight= 0.12%\n"
            "move=f2f4 weight= 0.11%\n"
            "move=b1c3 weight= 0.05%\n"
            "move=b2b4 weight= 0.05%\n"
            "move=e2e3 weight= 0.02%\n"
            "move=d2d3 weight= 0.02%\n"
            "move=g2g4 weight= 0.01%\n"
            "move=a2a3 weight= 0.01%\n");

  // The weights behind the percentages, read entry by entry.
  FILE* f = std::fopen(path_.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  const u64 key = bookKeyFromFen(START_BOARD_FEN);
  std::vector<BookEntry> found;
  BookEntry e;
  // A full linear scan of the file, independent of bookProbe's bisection, collects every entry of
  // the key to check the count and the raw weights behind the listing.
  while (bookReadEntry(f, &e) == 0)
    if (e.key == key) found.push_back(e);
  std::fclose(f);
  ASSERT_EQ(found.size(), 13u);
  EXPECT_EQ(moveText(found[0].move), "e2e4");
  EXPECT_EQ(found[0].weight, 12135);
  EXPECT_EQ(moveText(found[1].move), "d2d4");
  EXPECT_EQ(found[1].weight, 11257);

  char text[6];
  // BookRealTest does not set randBook in SetUp, so it is forced off here for a fixed answer and
  // restored straight after.
  const i32 saved = engineState.randBook;
  engineState.randBook = 0;
  EXPECT_EQ(bookProbe(path_.c_str(), text, START_FEN), 0);
  engineState.randBook = saved;
  EXPECT_STREQ(text, "e2e4");
}

TEST_F(BookRealTest, AfterE2e4TheSicilianLeads) {
  // The listing takes the board text from getBoardFen, the form the book keys are built from.
  Position* p = resetGame(START_FEN, "e2e4");
  ASSERT_NE(p, nullptr);
  char fen[100];
  getBoardFen(p, fen);
  const std::string out = listing(fen);
  EXPECT_EQ(out.rfind("move=c7c5 weight=41.71%\nmove=e7e5 weight=30.45%\n", 0), 0u) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 13);
}

namespace {

// Returns "(refused)" when resetGame rejects the moves; that text then fails the key comparison
// with the moves and text in the message.
std::string fenAfter(const char* moves) {
  Position* p = resetGame(START_FEN, moves);
  if (!p) return "(refused)";
  char fen[100];
  getBoardFen(p, fen);
  return fen;
}

}  // namespace

// Each key comes from the text getBoardFen writes after the moves; the fifth move of the
// last-but-one line leaves a black pawn on b4 beside c4, so its en-passant target counts.
TEST(BookKey, PublishedVectorsFromTheBoardsFen) {
  const struct {
    const char* moves;
    u64 key;
  } cases[] = {
      {"", 0x463b96181691fc9cULL},
      {"e2e4", 0x823c9b50fd114196ULL},
      {"e2e4 d7d5", 0x0756b94461c50fb0ULL},
      {"e2e4 d7d5 e4e5", 0x662fafb965db29d4ULL},
      {"e2e4 d7d5 e4e5 f7f5", 0x22a48b5a8e47ff78ULL},
      {"e2e4 d7d5 e4e5 f7f5 e1e2", 0x652a607ca3f242c1ULL},
      {"e2e4 d7d5 e4e5 f7f5 e1e2 e8f7", 0x00fdd303c946bdd9ULL},
      {"a2a4 b7b5 h2h4 b5b4 c2c4", 0x3c8123ea7b067637ULL},
      {"a2a4 b7b5 h2h4 b5b4 c2c4 b4c3 a1a3", 0x5c3f9b829b279560ULL},
  };
  for (const auto& c : cases) {
    const std::string fen = fenAfter(c.moves);
    EXPECT_EQ(bookKeyFromFen(fen.c_str()), c.key) << c.moves << ": " << fen;
  }
}

// bookMoveToLegalMove matches the text against the position's legal moves and returns 0 when none
// matches, so only legal moves come back.
TEST(BookLegalMove, PlaysOnlyLegalMovesOfThePosition) {
  const char* const castleReady = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";
  const char* const castleReadyBlack = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1";
  const struct {
    const char* fen;
    const char* text;
    const char* played;  // "" when refused
  } cases[] = {
      {START_FEN, "e2e4", "e2e4"},
      {START_FEN, "g1f3", "g1f3"},
      {START_FEN, "e2e5", ""},
      {START_FEN, "e7e5", ""},  // the other side's move
      // Castling, given rewritten or as stored.
      {castleReady, "e1g1", "e1g1"},
      {castleReady, "e1h1", "e1g1"},
      {castleReady, "e1a1", "e1c1"},
      {castleReadyBlack, "e8h8", "e8g8"},
      {castleReadyBlack, "e8c8", "e8c8"},
      // Illegal castling entries: no right, a piece in the way, a rook on e1.
      {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", "e1h1", ""},
      {"4k3/8/8/8/8/8/8/4KB1R w K - 0 1", "e1h1", ""},
      {"4k3/4p3/8/8/8/8/8/4R1NK w - - 0 1", "e1h1", ""},
      // Promotion needs its piece letter.
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8q", "a7a8q"},
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8n", "a7a8n"},
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8", ""},
      // Not move text at all.
      {START_FEN, "", ""},
      {START_FEN, "e2", ""},
      {START_FEN, "i2i4", ""},
      {START_FEN, "e2e4x", ""},
      {START_FEN, "e2e4qq", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fen << " / " << c.text);
    Position* p = resetGame(c.fen);
    ASSERT_NE(p, nullptr);
    const Move m = bookMoveToLegalMove(p, c.text);
    char played[6] = "";
    // moveToText runs only for a found move, so a refused text leaves played empty.
    if (m) moveToText(played, m, p->side);
    EXPECT_STREQ(played, c.played);
  }
  // The castling word itself, as the legal list holds it.
  EXPECT_EQ(bookMoveToLegalMove(resetGame(castleReady), "e1h1"), MOVE_CASTLE_SHORT);
  EXPECT_EQ(bookMoveToLegalMove(resetGame(castleReadyBlack), "e8a8"), MOVE_CASTLE_LONG);
}

// The book through the real program: UCI "go" and the console's "book".
class BookProgramTest : public ::testing::Test {
 protected:
  // Each test gets its own directory with one thread, small tables, the book on as book.bin and
  // tablebases off.
  void SetUp() override {
    dir_ = makeTempDir();
    writeFile(dir_ + "/tarvelion.ini",
              "[ENGINE]\nThread = 1\nHashSize = 4\nHashEvalSize = 4\nHashQSize = 4\n"
              "[BOOK]\nBook = 1\nBookFile = book.bin\n[TABLEBASE]\nSyzygy = 0\n");
  }
  void TearDown() override { removeTree(dir_); }

  // Links the real book into the working directory under `name`.
  void linkRealBook(const std::string& name) {
    const std::string real = testDataDir() + "/polyglot/book.bin";
    if (FILE* f = std::fopen(real.c_str(), "rb")) {
      std::fclose(f);
    } else {
      GTEST_SKIP() << "real book not found at " << real << " (set TARVELION_DATA)";
    }
    // A symbolic link into the test directory lets the program find the real book under any name.
    ASSERT_EQ(symlink(real.c_str(), (dir_ + "/" + name).c_str()), 0);
  }

  void writeBook(const std::vector<BookEntry>& entries) {
    std::string bytes;
    for (const BookEntry& e : entries) bytes += entryBytes(e);
    writeFile(dir_ + "/book.bin", bytes);
  }

  // The output of a UCI session after "uciok", up to the end of the first
  // "bestmove" line; empty when the program has no UCI loop yet. The quit
  // line waits for the answer, so it cannot cut the search short.
  std::string uciAnswer(const std::string& commands) {
    EngineProcess engine(dir_);
    engine.sendLine("uci");
    if (!engine.waitFor("uciok\n")) return "";
    // The answer starts right after "uciok\n", which is six characters long.
    const size_t from = engine.output().find("uciok\n") + 6;
    engine.send(commands);
    // The second wait, begun at the "bestmove " found, lets the whole bestmove line arrive before
    // quit is sent.
    const bool answered = engine.waitFor("bestmove ", 20000, from) &&
                          engine.waitFor("\n", 5000, engine.output().find("bestmove ", from));
    engine.sendLine("quit");
    EXPECT_EQ(engine.waitExit(), 0);
    EXPECT_TRUE(answered) << engine.output();
    const size_t end = engine.output().find('\n', engine.output().find("bestmove ", from));
    // Returns the text from the start point through the end of the bestmove line, or all the rest
    // if that line never ended.
    return end == std::string::npos ? engine.output().substr(from) : engine.output().substr(from, end + 1 - from);
  }

  const u64 startKey_ = bookKeyFromFen(START_BOARD_FEN);
  std::string dir_;
};

// An empty answer from uciAnswer means "uciok" never came.
#define SKIP_WITHOUT_FRONT_END(answer) \
  if ((answer).empty()) GTEST_SKIP() << "this build has no protocol loop yet"

TEST_F(BookProgramTest, UciGoAnswersWithTheBookMove) {
  linkRealBook("book.bin");
  if (IsSkipped()) return;
  const std::string out = uciAnswer("position startpos\ngo wtime 60000 btime 60000\n");
  SKIP_WITHOUT_FRONT_END(out);
  EXPECT_EQ(out, "bestmove e2e4\n");  // no search, so no info lines and no ponder move
}

TEST_F(BookProgramTest, UciGoSearchesWhenTheBookMoveIsIllegal) {
  // King e1 "takes" the rook on h1 in the start position: e1g1 is no legal move.
  writeBook({{startKey_, 0x0107, 1, 0}});
  const std::string out = uciAnswer("position startpos\ngo depth 2\n");
  SKIP_WITHOUT_FRONT_END(out);
  // The output begins with an info line, so a search ran instead of a book move.
  EXPECT_EQ(out.rfind("info ", 0), 0u) << out;
  EXPECT_NE(out.find("bestmove "), std::string::npos) << out;
  EXPECT_EQ(out.find("bestmove e1"), std::string::npos) << out;
}

TEST_F(BookProgramTest, UciBookStaysOffAfterTheFileFailedToOpen) {
  // The control: a book present from the start is played.
  writeBook({{startKey_, 0x0210, 1, 0}});  // a2a3
  const std::string control = uciAnswer("position startpos\ngo depth 2\n");
  SKIP_WITHOUT_FRONT_END(control);
  EXPECT_EQ(control, "bestmove a2a3\n");

  // The next process starts with book.bin absent, so its first go must search.
  std::remove((dir_ + "/book.bin").c_str());
  EngineProcess engine(dir_);
  engine.sendLine("uci");
  ASSERT_TRUE(engine.waitFor("uciok\n"));
  engine.sendLine("position startpos");
  engine.sendLine("go depth 2");
  ASSERT_TRUE(engine.waitFor("bestmove "));
  // Marks the first answer so the next wait looks only past it.
  size_t mark = engine.output().find("bestmove ");
  EXPECT_NE(engine.output().find("\ninfo "), std::string::npos);

  // The same book appears now: the run has given up on it.
  writeBook({{startKey_, 0x0210, 1, 0}});
  engine.sendLine("position startpos");
  engine.sendLine("go depth 2");
  ASSERT_TRUE(engine.waitFor("bestmove ", 10000, mark + 1));
  const std::string second = engine.output().substr(mark + 1);
  EXPECT_NE(second.find("\ninfo "), std::string::npos) << second;
  engine.sendLine("quit");
  EXPECT_EQ(engine.waitExit(), 0);
}

TEST_F(BookProgramTest, ConsoleBookListsTheDefaultFile) {
  // The configuration names book.bin, so a listing can only come from the file under this other
  // name.
  linkRealBook("Quorvane_12.9c.bin");  // BookFile names book.bin, which is absent
  if (IsSkipped()) return;
  const ProcessResult r = runEngine("console\nbook\ne2e4\nbook\nquit\n", dir_);
  // Without the console's greeting this build cannot be tested here.
  if (r.out.find("Welcome in tarvelion") == std::string::npos) GTEST_SKIP() << "this build has no console yet";
  const size_t first = r.out.find("move=e2e4 weight=39.40%\nmove=d2d4 weight=36.55%\n");
  const size_t second = r.out.find("move=c7c5 weight=41.71%\nmove=e7e5 weight=30.45%\n");
  EXPECT_NE(first, std::string::npos) << r.out;
  EXPECT_NE(second, std::string::npos) << r.out;
  // The listing before e2e4 must come before the one after it.
  EXPECT_LT(first, second);
}

TEST_F(BookProgramTest, PathsThatAreNotRegularFilesCountAsMissing) {
  struct Case {
    const char* what;
    int (*make)(const char* path);
    const char* reason;  // the console's line after the file name
  };
  const Case cases[] = {
      {"fifo", [](const char* path) { return mkfifo(path, 0600); }, "Not a regular file"},
      {"directory", [](const char* path) { return mkdir(path, 0700); }, "Is a directory"},
      {"device", [](const char* path) { return symlink("/dev/zero", path); }, "Not a regular file"},
  };
  for (const Case& c : cases) {
    const std::string dir = makeTempDir();
    // Each case runs in a fresh directory with a copy of the same configuration.
    writeFile(dir + "/tarvelion.ini", readWholeFile(dir_ + "/tarvelion.ini"));
    ASSERT_EQ(c.make((dir + "/book.bin").c_str()), 0) << c.what;
    // Both names are made, so the UCI run, which reads book.bin, and the console, whose listing
    // names Quorvane_12.9c.bin, each meet the same kind of path.
    ASSERT_EQ(c.make((dir + "/Quorvane_12.9c.bin").c_str()), 0) << c.what;

    // UCI: the search answers as without a book.
    {
      EngineProcess engine(dir);
      engine.sendLine("uci");
      ASSERT_TRUE(engine.waitFor("uciok\n")) << c.what;
      const size_t from = engine.output().size();
      engine.sendLine("position startpos");
      engine.sendLine("go depth 2");
      EXPECT_TRUE(engine.waitFor("bestmove ", 10000, from)) << c.what << engine.output();
      // A depth-2 info line shows the search ran to its depth rather than being cut off.
      EXPECT_NE(engine.output().find("info depth  2", from), std::string::npos) << c.what << engine.output();
      engine.sendLine("quit");
      EXPECT_EQ(engine.waitExit(5000), 0) << c.what;
    }
    // Console: the listing names the reason and the console goes on.
    const ProcessResult r = runEngine("console\nbook\nturn\nquit\n", dir, 10000);
    EXPECT_EQ(r.status, 0) << c.what << r.out;
    const std::string line = std::string("Quorvane_12.9c.bin: ") + c.reason + "\n";
    EXPECT_NE(r.out.find(line), std::string::npos) << c.what << r.out;
    // The "turn" command still answers after the failed listing, so the console kept running.
    EXPECT_NE(r.out.find("Turn: WHITE"), std::string::npos) << c.what << r.out;
    removeTree(dir);
  }
}
