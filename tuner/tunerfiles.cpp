#include "tuner/tunerfiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "frontend/regularfile.h"
#include "tuner/outputset.h"

namespace {

// Which file a name is: device and inode of an existing file; for a name not
// there yet, the folder its links lead to and the name it would take there.
// A loop of links is no file at all: the operation ends with
// exitFileNotFound, since outputs written through it would land crossed.
struct FileIdentity {
  bool known;
  dev_t device;
  ino_t inode;
  std::string missingName;
};

FileIdentity identify(const char* name) {
  struct stat st;
  if (stat(name, &st) == 0) return {true, st.st_dev, st.st_ino, std::string()};
  std::string path;
  if (errno == ELOOP || !followLinks(name, &path)) exitFileNotFound();
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  if (stat(folder.c_str(), &st) != 0) return {false, 0, 0, std::string()};
  return {true, st.st_dev, st.st_ino, slash == std::string::npos ? path : path.substr(slash + 1)};
}

bool isSame(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.device == b.device && a.inode == b.inode && a.missingName == b.missingName;
}

inline bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

}  // namespace

void exitFileNotFound() {
  printf("File not found\n");
  fflush(stdout);
  exit(1);
}

void exitCannotWrite(const char* name, const char* newContentIn) {
  // errno of the failed call; a short write without one is a full device.
  const char* reason = strerror(errno ? errno : ENOSPC);
  if (newContentIn)
    printf("Cannot write %s: %s; its new content is in %s\n", name, reason, newContentIn);
  else
    printf("Cannot write %s: %s\n", name, reason);
  fflush(stdout);
  exit(1);
}

void exitCannotRead(const char* name) {
  printf("Cannot read %s: %s\n", name, strerror(errno));
  fflush(stdout);
  exit(1);
}

void refuseSameFiles(std::initializer_list<const char*> names) {
  std::vector<FileIdentity> seen;
  for (const char* name : names) {
    FileIdentity id = identify(name);
    for (const FileIdentity& other : seen)
      if (isSame(id, other)) exitFileNotFound();
    seen.push_back(id);
  }
}

FILE* openTunerInput(const char* name) {
  const char* why = nullptr;
  FILE* f = fopenRegularFile(name, &why);
  if (!f) exitFileNotFound();
  return f;
}

char* takeField1(char* line, char** save) {
  char* field = strtok_r(line, ";", save);
  if (!field) return nullptr;
  while (isLineEnd(*field)) field++;
  size_t n = strlen(field);
  while (n > 0 && isLineEnd(field[n - 1])) field[--n] = '\0';
  return field;
}

void writeTunedCsv() {
  OutputSet out = openOutputs({"tuned.csv"});
  writeTunedCsv(out);
}

void writeTunedCsv(OutputSet& out) {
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
