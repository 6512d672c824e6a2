// Start-up processor test. Compiled without any instruction-set flags so that
// it can refuse an unsuitable processor with a readable line.
#pragma once

#include <cstdio>

enum CpuFeature { CPU_BMI2, CPU_POPCNT };

// Nonzero when the processor has the feature.
using CpuFeatureQuery = int (*)(CpuFeature feature);
// Ends the process with the status (tests inject one that returns).
using CpuExit = void (*)(int status);

// The test of this program's processor level: writes its lines to `out`,
// calls `exitWith`(0) on a refusal and returns 0 then; otherwise builds the
// attack tables and returns 1. The generic program writes nothing.
int runCpuTest(CpuFeatureQuery query, CpuExit exitWith, FILE* out);

// The real test: the processor's own features, exit() and standard output.
void checkCpuFeatures();
