// Drives the real program over stdin/stdout.
#include <gtest/gtest.h>

#include "tests/process.h"

TEST(Startup, BannerPromptAndQuit) {
  ProcessResult r = runEngine("hello\n\nqu\nquit\n");
  EXPECT_EQ(r.status, 0);
  std::string dashes(79, '-');
  EXPECT_EQ(r.out.rfind(dashes + "\ntarvelion chess engine by Teodric Quenstad\nVersion 1.3\n\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(dashes + "\nenter 'console' for console mode... "), std::string::npos);
  // Nothing answers the ignored lines.
  EXPECT_EQ(r.out.substr(r.out.size() - 36), "enter 'console' for console mode... ");
}

TEST(Startup, EndOfInputEndsWithStatusZero) {
  ProcessResult r = runEngine("");
  EXPECT_EQ(r.status, 0);
}
