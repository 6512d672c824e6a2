// The console's diagnostics of the tables, the evaluation, the move
// generators and the exchange evaluation, and the starters of the test
// suites. Each takes the whole command line.
#pragma once

void cmdSize(const char* line);
void cmdKey(const char* line);
void cmdHashStore(const char* line);
void cmdHashProbe(const char* line);
void cmdDump(const char* line);
void cmdSee(const char* line);
void cmdScore(const char* line);
void cmdLegal(const char* line);
void cmdGen(const char* line);
void cmdBench(const char* line);
void cmdPerft(const char* line);
void cmdMoveOrderTest(const char* line);
void cmdReductions(const char* line);
// The Texel error of "selected.csv" for K = 1.640 .. 1.650.
void cmdMink(const char* line);
void cmdProbe(const char* line);
void cmdSyzygy(const char* line);
