// Start-up and protocol selection. This unit is compiled without any
// instruction-set flags: nothing before checkCpuFeatures may run code built
// for a newer processor.
#include <cstdio>
#include <cstring>
#include <string>

#include "board/cpu.h"
#include "eval/eval.h"
#include "frontend/config/config.h"
#include "frontend/game.h"
#include "frontend/input.h"
#include "frontend/protocol.h"
#include "frontend/state.h"
#include "search/thread.h"

static void printDashLine() {
  for (int i = 0; i < 79; i++) putchar('-');
  putchar('\n');
}

int main() {
  setvbuf(stdout, nullptr, _IONBF, 0);
  setvbuf(stdin, nullptr, _IONBF, 0);

  printDashLine();
  puts("tarvelion chess engine by Teodric Quenstad");
  printf("Version %ld.%ld\n\n", 1L, 3L);

  checkCpuFeatures();
  // The worker count read here decides which records the new game resets.
  readConfig("tarvelion.ini");
  mainThread.currentPosition = newGame();
  applyEvalParams();

  printDashLine();
  printf("enter 'console' for console mode... ");

  std::string input;
  for (;;) {
    // End of input acts as "quit".
    if (!readInputLine(input)) return 0;
    fflush(stdout);
    const char* line = input.c_str();
    if (line[0] == '\0') continue;
    if (strncmp(line, "uci", 3) == 0) {
      engineState.protocolMode = PROTOCOL_UCI;
      uciLoop();
      return 0;
    }
    if (line[0] == 'c') {
      engineState.protocolMode = PROTOCOL_CONSOLE;
      consoleLoop();
      return 0;
    }
    if (strncmp(line, "quit", 4) == 0) return 0;
  }
}
