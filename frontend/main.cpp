// Start-up and protocol selection. This unit is compiled without any
// instruction-set flags: nothing before checkCpuFeatures may run code built
// for a newer processor.
#include <cstdio>
#include <cstring>

#include "board/cpu.h"
#include "frontend/state.h"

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

  printDashLine();
  printf("enter 'console' for console mode... ");

  char line[256];
  for (;;) {
    // End of input acts as "quit".
    if (!fgets(line, sizeof line, stdin)) return 0;
    fflush(stdout);
    if (line[0] == '\n') continue;
    if (strncmp(line, "uci", 3) == 0) {
      engineState.protocolMode = PROTOCOL_UCI;
      return 0;
    }
    if (line[0] == 'c') {
      engineState.protocolMode = PROTOCOL_CONSOLE;
      return 0;
    }
    if (strncmp(line, "quit", 4) == 0) return 0;
  }
}
