#include "tuner/tunerfiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "eval/eval.h"
#include "frontend/regularfile.h"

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

TunerOutput createTunerFile(const char* name) {
  FILE* f = fopen(name, "w");
  if (!f) exitFileNotFound();
  return {f, name};
}

void writeText(const TunerOutput& out, const char* text) {
  errno = 0;
  if (fputs(text, out.file) == EOF) exitCannotWrite(out.name);
}

void closeTunerFile(const TunerOutput& out) {
  errno = 0;
  // The stream's error flag also keeps a failure of an earlier flush.
  bool failed = fflush(out.file) != 0 || ferror(out.file);
  failed |= fclose(out.file) != 0;
  if (failed) exitCannotWrite(out.name);
}

void writeTunedCsv() {
  TunerOutput out = createTunerFile("tuned.csv");
  printf("\n");
  char line[160];
  for (const TuneParam& p : tuneParams) {
    if (!p.tune) continue;
    snprintf(line, sizeof line, "%s;%i;\n", p.name, p.tunedValue);
    printf("Tuned param %s value %i\n", p.name, p.tunedValue);
    writeText(out, line);
  }
  closeTunerFile(out);
}

void writeParamsHeader() {
  // A header that cannot be created ends like every other tuner file.
  TunerOutput out = createTunerFile("params.h");
  writeText(out, "#ifndef params_h\n#define params_h\n\n");
  char line[160];
  for (const TuneParam& p : tuneParams) {
    snprintf(line, sizeof line, "#define %s           %i\n", p.name, p.value);
    writeText(out, line);
  }
  writeText(out, "\n#endif // params_h\n");
  closeTunerFile(out);
  printf("params.h succefully created\n");
}
