// The tuner's files in the working directory: opening them, the end of the
// process when one is missing, line reading, and the writers of "tuned.csv"
// and "params.h".
#pragma once

#include <cstdio>

// Input lines are read with a buffer of this size: at most 254 characters
// per read, so a longer line arrives in pieces, each counted as a line.
constexpr int TUNER_LINE_BUFFER = 255;

// Prints "File not found" and ends the process with status 1. Every file the
// tuner cannot open or create ends here, also when the console started it.
[[noreturn]] void exitFileNotFound();

// fopen of a file of the working directory, or exitFileNotFound.
FILE* openTunerFile(const char* name, const char* mode);

// Writes `text` as it stands (never as a format).
inline void writeText(FILE* f, const char* text) { fputs(text, f); }

// "tuned.csv": name;tunedValue; for each tuned record, also echoed as
// "Tuned param %s value %i".
void writeTunedCsv();
// "params.h": a #define with the current value of every record.
void writeParamsHeader();
