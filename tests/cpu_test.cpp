/*
 * Checks the processor test in two ways: by calling runCpuTest directly with made-up feature
 * queries, and by reading the real program's opening lines on this machine. runWith hands
 * runCpuTest a query, an exit hook that only records its calls, and an in-memory stream. It then
 * collects the text, the return value and the number of hook calls. The expected results depend on
 * the optimization level the build was compiled for, chosen by the TARVELION_USE_* symbols. The
 * hook's counters are global, so runWith resets them before every call.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/cpu.h"
#include "tests/process.h"

namespace {

int lastExitStatus;
int exitCalls;
// Stands in for exit, so a refused processor returns to the test instead of ending it.
void recordExit(int status) {
  lastExitStatus = status;
  exitCalls++;
}

int hasBoth(CpuFeature) { return 1; }
int hasNeither(CpuFeature) { return 0; }
// Each of these queries reports every feature present except the one named.
int noBmi2(CpuFeature f) { return f != CPU_BMI2; }
int noPopcnt(CpuFeature f) { return f != CPU_POPCNT; }

struct CpuRun {
  std::string out;
  int result;
  int exits;
};

CpuRun runWith(CpuFeatureQuery query) {
  char* text = nullptr;
  size_t size = 0;
  // open_memstream grows its buffer as runCpuTest writes. text and size are valid only after
  // fclose, and the buffer must then be freed.
  FILE* out = open_memstream(&text, &size);
  exitCalls = 0;
  lastExitStatus = -1;
  int result = runCpuTest(query, recordExit, out);
  fclose(out);
  CpuRun run{std::string(text, size), result, exitCalls};
  free(text);
  return run;
}

// Marked unused because the plain level's cases use none of these strings.
[[maybe_unused]] const char* BMI2_YES = "BMI2 optimization supported \n";
[[maybe_unused]] const char* BMI2_NO = "BMI2 optimization not supported! \n";
[[maybe_unused]] const char* POPCNT_YES = "POPCNT optimization supported \n";
[[maybe_unused]] const char* POPCNT_NO = "POPCNT optimization not supported! \n";

struct CpuCase {
  const char* name;
  CpuFeatureQuery query;
  std::string lines;  // what this program's level writes
  bool refused;
};

// In the BMI2 level a missing BMI2 ends the test after its own line, so no POPCNT line follows.
// The plain level writes nothing and refuses nothing.
std::vector<CpuCase> casesForThisLevel() {
#if defined(TARVELION_USE_PEXT)
  return {{"both", hasBoth, std::string(BMI2_YES) + POPCNT_YES, false},
          {"no BMI2", noBmi2, BMI2_NO, true},
          {"no POPCNT", noPopcnt, std::string(BMI2_YES) + POPCNT_NO, true},
          {"neither", hasNeither, BMI2_NO, true}};
#elif defined(TARVELION_USE_POPCNT)
  return {{"both", hasBoth, POPCNT_YES, false},
          {"no BMI2", noBmi2, POPCNT_YES, false},
          {"no POPCNT", noPopcnt, POPCNT_NO, true},
          {"neither", hasNeither, POPCNT_NO, true}};
#else
  return {{"both", hasBoth, "", false},
          {"no BMI2", noBmi2, "", false},
          {"no POPCNT", noPopcnt, "", false},
          {"neither", hasNeither, "", false}};
#endif
}

TEST(CpuTest, LinesAndExitStatusPerProcessor) {
  for (const CpuCase& c : casesForThisLevel()) {
    CpuRun run = runWith(c.query);
    EXPECT_EQ(run.out, c.lines) << c.name;
    // A refused processor makes runCpuTest return 0 and call the exit hook once with status 0; an
    // accepted one returns 1 without calling it.
    EXPECT_EQ(run.result, c.refused ? 0 : 1) << c.name;
    EXPECT_EQ(run.exits, c.refused ? 1 : 0) << c.name;
    if (c.refused) {
      EXPECT_EQ(lastExitStatus, 0) << c.name;
    }
  }
}

// The real program on this machine: the level's lines right after the
// banner, then the configuration line (no ini file here) and the dash line.
TEST(CpuTest, ProgramWritesItsLevelLinesAfterBanner) {
  // Fills in the feature data that __builtin_cpu_supports reads.
  __builtin_cpu_init();
  std::string expected;
#if defined(TARVELION_USE_PEXT)
  if (!__builtin_cpu_supports("bmi2") || !__builtin_cpu_supports("popcnt")) GTEST_SKIP() << "processor lacks BMI2/POPCNT";
  expected = std::string(BMI2_YES) + POPCNT_YES;
#elif defined(TARVELION_USE_POPCNT)
  if (!__builtin_cpu_supports("popcnt")) GTEST_SKIP() << "processor lacks POPCNT";
  expected = POPCNT_YES;
#endif
  ProcessResult r = runEngine("quit\n");
  EXPECT_EQ(r.status, 0);
  std::string dashes(79, '-');
  std::string head = dashes + "\ntarvelion chess engine by Teodric Quenstad\nVersion 1.3\n\n" + expected +
                     "Thread allocated for lazySMP: 2\n" + dashes + "\n";
  // Only the head of the output is compared, because the mode prompt and the rest follow it.
  EXPECT_EQ(r.out.rfind(head, 0), 0u) << r.out;
}

}  // namespace
