// The tablebase self-test of the console word "syzygy": nine reference files
// of positions with their expected DTZ and WDL, every position probed, the
// lines that differ appended to error files, a progress display on the way.
#pragma once

struct ThreadData;

// The folder of the reference and error files, relative to the working
// directory.
constexpr const char* SYZYGY_TEST_FOLDER = "D:/Release Under Test/TestSyzygy/";

// Sets each line's position in the thread's current slot and compares the
// probes with the line's values. A missing reference or error file ends the
// program with "File not found" and status 1.
void syzygyTest(ThreadData* thread);
