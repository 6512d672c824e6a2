// Tablebases seen from the real program: the count line of both protocol
// loops and the tablebase hits of a UCI search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tests/engine_session.h"
#include "tests/process.h"
#include "tests/tb_support.h"

TEST(TbProtocol, CountLineBeforeUciokAndWelcome) {
  const std::string empty = makeTempDir();
  struct Case {
    std::string folder;  // "" = tablebases off
    std::string countLine;
    bool needsData;
  } cases[] = {
      {syzygyDir(), "\nFound 39 tablebases.\n", true},
      {empty, "\nFound 0 tablebases.\n", false},
      {empty + "/not-there", "\nFound 0 tablebases.\n", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    if (c.needsData && !haveRealTables()) continue;
    const std::string ini = c.folder.empty() ? smallIni() : syzygyIni(c.folder);
    {
      EngineSession s("uci", ini);
      ASSERT_TRUE(s.ready()) << s.out();
      EXPECT_NE(s.out().find("HashQ Table for Thread 1\n" + c.countLine + "uciok\n"), std::string::npos)
          << c.folder << "\n" << s.out();
      if (c.folder.empty()) {
        EXPECT_EQ(s.out().find("tablebases"), std::string::npos);
      }
    }
    {
      EngineSession s("console", ini);
      ASSERT_TRUE(s.ready()) << s.out();
      EXPECT_NE(s.out().find("HashQ Table for Thread 1\n" + c.countLine + "\nWelcome in tarvelion\n"),
                std::string::npos)
          << c.folder << "\n" << s.out();
    }
  }
  removeTree(empty);
}

// The search threads probe the tables inside their trees from a 5-piece
// position and report the hits; the search keeps the tablebase win.
TEST(TbProtocol, SearchThreadsReportTablebaseHits) {
  REQUIRE_REAL_TABLES();
  EngineSession s("uci", syzygyIni(syzygyDir(), 3));
  ASSERT_TRUE(s.ready());
  const size_t from = s.mark();
  // KQRvKR: White wins; captures lead into KQvKR, KRvKR and KQRvK.
  s.send("position fen 8/8/3k4/8/2r5/8/2Q1R3/3K4 w - - 0 1");
  s.send("go depth 6");
  ASSERT_TRUE(s.waitFor("bestmove", from, 30000)) << s.out().substr(from);
  const std::string out = s.out().substr(from);
  long long hits = 0;
  for (size_t at = out.find("tbhits "); at != std::string::npos; at = out.find("tbhits ", at + 1))
    hits = std::max(hits, std::atoll(out.c_str() + at + 7));
  EXPECT_GT(hits, 0) << out;
  const size_t last = out.rfind("score cp ");
  ASSERT_NE(last, std::string::npos) << out;
  EXPECT_GE(std::atoi(out.c_str() + last + 9), 10000) << out.substr(last);
}
