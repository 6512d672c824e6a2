#include "tablebase/syzygytest.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/fen.h"
#include "frontend/progress.h"
#include "frontend/regularfile.h"
#include "search/thread.h"
#include "tablebase/dtz.h"
#include "tablebase/wdl.h"

namespace {

constexpr int TEST_FILES = 9;
// A line is read into a buffer of this size: at most 254 characters per
// read, so a longer line arrives in pieces, each handled as a line.
constexpr int LINE_BUFFER = 255;
constexpr u64 PROGRESS_EVERY = 100000;
// The bar is full and the percentages are counted over this many lines,
// whatever the file's length.
constexpr float NOMINAL_LINES = 2500000.0f;
constexpr float PER_CENT_OF_NOMINAL = 25000.0f;

struct Counters {
  u64 wdlErrors = 0;
  u64 dtzErrors = 0;
  u64 fenErrors = 0;
};

[[noreturn]] void fileNotFound() {
  printf("File not found\n");
  fflush(stdout);
  exit(1);
}

FILE* openOrExit(const std::string& path, const char* mode) {
  FILE* f = fopen(path.c_str(), mode);
  if (!f) fileNotFound();
  return f;
}

// A reference file that is a FIFO would block the console until a writer
// came, a device would never end: only a regular file is read.
FILE* openInputOrExit(const std::string& path) {
  const char* why;
  FILE* f = fopenRegularFile(path.c_str(), &why);
  if (!f) fileNotFound();
  return f;
}

void printProgress(const std::string& path, u64 line, const Counters& c) {
  clearScreen();
  printf("%s\n", path.c_str());
  printProgressBar((float)line / NOMINAL_LINES);
  printf("WDL Error:  %10" PRIu64 "   %3.2f%%\n", c.wdlErrors, (float)c.wdlErrors / PER_CENT_OF_NOMINAL);
  printf("DTZ Error:  %10" PRIu64 "   %3.2f%%\n", c.dtzErrors, (float)c.dtzErrors / PER_CENT_OF_NOMINAL);
  printf("FEN Error:  %10" PRIu64 "   %3.2f%%\n", c.fenErrors, (float)c.fenErrors / PER_CENT_OF_NOMINAL);
  fflush(stdout);
}

}  // namespace

void syzygyTest(ThreadData* thread) {
  const std::string folder = SYZYGY_TEST_FOLDER;
  Counters counters;
  for (int n = 1; n <= TEST_FILES; n++) {
    char name[32];
    snprintf(name, sizeof name, "TestCase_%02d.txt", n);
    const std::string path = folder + name;
    FILE* test = openInputOrExit(path);
    FILE* dtzFile = openOrExit(folder + "ErrorDTZ.txt", "a");
    FILE* wdlFile = openOrExit(folder + "ErrorWDL.txt", "a");
    FILE* fenFile = openOrExit(folder + "BadFEN.txt", "a");

    clearScreen();
    printf("%s\n", path.c_str());
    u64 lineCount = 0;
    char line[LINE_BUFFER];
    while (fgets(line, sizeof line, test)) {
      char copy[LINE_BUFFER];
      memcpy(copy, line, strlen(line) + 1);
      lineCount++;
      char* rest = nullptr;
      const char* fen = strtok_r(line, ",", &rest);
      const char* dtzField = fen ? strtok_r(nullptr, ",", &rest) : nullptr;
      const char* wdlField = dtzField ? strtok_r(nullptr, ",", &rest) : nullptr;

      if (lineCount % PROGRESS_EVERY == 0) printProgress(path, lineCount, counters);

      // A line without its three fields has no values to compare: it counts
      // as a line whose position cannot be set.
      if (!wdlField || !setBoardFromFen(thread, fen, nullptr)) {
        counters.fenErrors++;
        fputs(copy, fenFile);
        continue;
      }
      const int expectedDtz = atoi(dtzField);
      const int expectedWdl = atoi(wdlField);
      int success;
      const int wdl = egtbProbeWdl(thread->currentPosition, &success);
      const int dtz = egtbProbeDtz(thread->currentPosition, &success);
      if (wdl != expectedWdl) {
        counters.wdlErrors++;
        fputs(copy, wdlFile);
      }
      if (dtz != expectedDtz) {
        counters.dtzErrors++;
        fputs(copy, dtzFile);
      }
    }
    fclose(test);
    fclose(dtzFile);
    fclose(wdlFile);
    fclose(fenFile);
  }
  printf("\nSyzygy Test ended.\n");
}
