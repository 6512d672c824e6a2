#include "tuner/tunerfiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "eval/eval.h"
#include "frontend/regularfile.h"
#include "tuner/outputset.h"

void exitFileNotFound() {
  printf("File not found\n");
  fflush(stdout);
  exit(1);
}

void exitCannotWrite(const char* name) {
  // errno of the failed call; a short write without one is a full device.
  printf("Cannot write %s: %s\n", name, strerror(errno ? errno : ENOSPC));
  fflush(stdout);
  exit(1);
}

FILE* openTunerInput(const char* name, std::initializer_list<const char*> outputs) {
  const char* why = nullptr;
  FILE* f = fopenRegularFile(name, &why);
  if (!f) exitFileNotFound();
  for (const char* output : outputs)
    if (isSameFile(f, output)) {
      fclose(f);
      exitFileNotFound();
    }
  return f;
}

char* takeField1(char* line, char** save) {
  char* field = strtok_r(line, ";", save);
  if (!field) return nullptr;
  size_t n = strlen(field);
  while (n > 0 && (field[n - 1] == '\n' || field[n - 1] == '\r')) field[--n] = '\0';
  return field;
}

void writeTunedCsv() {
  OutputSet out = openOutputs({"tuned.csv"});
  printf("\n");
  char line[160];
  for (const TuneParam& p : tuneParams) {
    if (!p.tune) continue;
    snprintf(line, sizeof line, "%s;%i;\n", p.name, p.tunedValue);
    printf("Tuned param %s value %i\n", p.name, p.tunedValue);
    writeOutputText(out, 0, line);
  }
  commitOutputs(out);
}

void writeParamsHeader() {
  // A header that cannot be created ends like every other tuner file.
  OutputSet out = openOutputs({"params.h"});
  writeOutputText(out, 0, "#ifndef params_h\n#define params_h\n\n");
  char line[160];
  for (const TuneParam& p : tuneParams) {
    snprintf(line, sizeof line, "#define %s           %i\n", p.name, p.value);
    writeOutputText(out, 0, line);
  }
  writeOutputText(out, 0, "\n#endif // params_h\n");
  commitOutputs(out);
  printf("params.h succefully created\n");
}
