#include "board/cpu.h"

// Placeholder until the attack tables land: prints the level's lines.
#include <cstdio>
#include <cstdlib>

void checkCpuFeatures() {
#if defined(TARVELION_USE_PEXT)
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("bmi2")) {
    puts("BMI2 optimization not supported! ");
    exit(0);
  }
  puts("BMI2 optimization supported ");
#endif
#if defined(TARVELION_USE_POPCNT)
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("popcnt")) {
    puts("POPCNT optimization not supported! ");
    exit(0);
  }
  puts("POPCNT optimization supported ");
#endif
}
