#include "tuner/tunerfiles.h"

#include <cstdlib>

#include "eval/eval.h"

void exitFileNotFound() {
  printf("File not found\n");
  fflush(stdout);
  exit(1);
}

FILE* openTunerFile(const char* name, const char* mode) {
  FILE* f = fopen(name, mode);
  if (!f) exitFileNotFound();
  return f;
}

void writeTunedCsv() {
  FILE* f = openTunerFile("tuned.csv", "w");
  printf("\n");
  char line[160];
  for (const TuneParam& p : tuneParams) {
    if (!p.tune) continue;
    snprintf(line, sizeof line, "%s;%i;\n", p.name, p.tunedValue);
    printf("Tuned param %s value %i\n", p.name, p.tunedValue);
    writeText(f, line);
  }
  fclose(f);
}

void writeParamsHeader() {
  // A header that cannot be created ends like every other tuner file.
  FILE* f = openTunerFile("params.h", "w");
  fprintf(f, "#ifndef params_h\n#define params_h\n\n");
  for (const TuneParam& p : tuneParams) fprintf(f, "#define %s           %i\n", p.name, p.value);
  fprintf(f, "\n#endif // params_h\n");
  fclose(f);
  printf("params.h succefully created\n");
}
