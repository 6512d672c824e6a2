// The tuner's files in the working directory: opening them, the end of the
// process when one is missing or cannot be written, and the writers of
// "tuned.csv" and "params.h".
#pragma once

#include <cstdio>
#include <initializer_list>

struct OutputSet;

// Prints "File not found" and ends the process with status 1. Every file the
// tuner cannot open or create ends here, also when the console started it.
[[noreturn]] void exitFileNotFound();

// Prints "Cannot write <name>: <reason>" and ends the process with status 1:
// a write to a tuner file, or its close, failed. With `newContentIn`, the
// file that holds the whole new content is named after the reason.
[[noreturn]] void exitCannotWrite(const char* name, const char* newContentIn = nullptr);

// Prints "Cannot read <name>: <reason>" and ends the process with status 1:
// a read of a tuner input failed. Every temporary output is removed, so
// every output stays as it was.
[[noreturn]] void exitCannotRead(const char* name);

// Every operation names all the files it reads or writes before it touches
// any: when two of them are one file (links followed), writing one would
// destroy the other, so the operation ends with exitFileNotFound. A name not
// there yet is the file it would become: two links to one missing target
// collide too. A loop of links ends the operation the same way.
void refuseSameFiles(std::initializer_list<const char*> names);

// Opens an input of the working directory for reading, or exitFileNotFound
// when it is not there or is not a regular file (a directory, FIFO or
// device).
FILE* openTunerInput(const char* name);

// Field 1 of a line read into `line`: its text up to the first ';', without
// line ends at either of its ends (a file with LF CR line ends puts the CR at
// the start of the next line). Null when the line holds nothing but ';'.
// strtok_r with `save`, so field 2 follows with strtok_r(nullptr).
char* takeField1(char* line, char** save);

// "tuned.csv": name;tunedValue; for each tuned record, also echoed as
// "Tuned param %s value %i".
void writeTunedCsv();
// The same into a "tuned.csv" prepared (openOutputs) before the tuning, so
// that one that cannot be written ends the operation before its work.
void writeTunedCsv(OutputSet& prepared);
// "params.h": a #define with the current value of every record.
void writeParamsHeader();
