// The tuning stages: they label the positions of "input.epd" into
// "selected.csv" (rejected ones with their reason into "skipped.csv") and
// tune against the labels. No command starts them. Each runs on the given
// thread alone, with no search running and both stop flags lowered.
// An input that is missing or no regular file, or two of a stage's files
// that are one file, end the process with "File not found" before any output
// is prepared; every output of a stage, "tuned.csv" too, is prepared before
// its first position is read, so one that cannot be made ends it the same
// way at no cost. An output that cannot be written ends it with "Cannot
// write <name>", an input that fails a read with "Cannot read <name>"
// (tunerfiles.h). Every output is replaced only when all the
// outputs of the operation are complete (outputset.h): the labelling stages
// replace "selected.csv" and "skipped.csv" together once the whole input has
// been read (the second stage, "tuned.csv" once the tuning is done), and a
// failure leaves every file as it was.
#pragma once

struct ThreadData;

// Mean |evaluation - label| over "selected.csv" (lines of FEN;score;); every
// line counts in the mean, a refused FEN with 0.
double tuneErrorSearch(ThreadData* thread);

// Search-score labels (depth-2 root search) with every filter.
void tuneFirstStage(ThreadData* thread);
// Search-score labels with only the bad-FEN filter, then steepest descent.
void tuneSecondStage(ThreadData* thread);
// Steepest descent on the search-score labels already in "selected.csv".
void tuneThirdStage(ThreadData* thread);
// Texel labels (the game result the line carries) with every filter.
void tuneTexelFirstStage(ThreadData* thread);
// Texel steepest descent on the existing "selected.csv", then "tuned.csv".
void tuneTexel(ThreadData* thread);
