/*
 * Admits or refuses the processor at start-up for the instruction set this build was compiled
 * with, through an injected feature query, exit function and output stream, and builds the attack
 * tables only once the test has passed; checkCpuFeatures supplies the processor's own features,
 * exit() and standard output.
 */
#include "board/cpu.h"

#include <cstdlib>

#include "board/attack_init.h"

// Nothing here may call code built for a newer processor before the test
// that admits it has passed.

[[maybe_unused]] static void writeLine(FILE* out, const char* line) {
  fputs(line, out);
  fputc('\n', out);
}

int runCpuTest([[maybe_unused]] CpuFeatureQuery query, [[maybe_unused]] CpuExit exitWith,
               [[maybe_unused]] FILE* out) {
#if defined(TARVELION_USE_PEXT)
  if (!query(CPU_BMI2)) {
    writeLine(out, "BMI2 optimization not supported! ");
    exitWith(0);
    // Returning here keeps an injected exit that returns from going on to build the tables.
    return 0;
  }
  writeLine(out, "BMI2 optimization supported ");
  initAttackTables();
  buildPextTables();
#endif
#if defined(TARVELION_USE_POPCNT)
  if (!query(CPU_POPCNT)) {
    writeLine(out, "POPCNT optimization not supported! ");
    exitWith(0);
    return 0;
  }
  writeLine(out, "POPCNT optimization supported ");
#endif
  initAttackTables();
  return 1;
}

static int processorHas(CpuFeature feature) {
  __builtin_cpu_init();
  switch (feature) {
    case CPU_BMI2:
      return __builtin_cpu_supports("bmi2");
    case CPU_POPCNT:
      return __builtin_cpu_supports("popcnt");
  }
  return 0;
}

static void exitProcess(int status) { exit(status); }

void checkCpuFeatures() { runCpuTest(processorHas, exitProcess, stdout); }
