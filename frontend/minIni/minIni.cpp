#include "frontend/minIni/minIni.h"

#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "frontend/regularfile.h"

namespace {

// The file is read only when it is a regular file: a FIFO would block the
// open until a writer came, a device would never end. Anything else reads as
// a missing file.
FILE* openForReading(const char* fileName) {
  const char* why;
  return fopenRegularFile(fileName, &why);
}

// One line read; a longer physical line arrives in pieces of this size - 1.
constexpr int LINE_BUFFER = 512;

// Control characters, the space and every byte from 0x80 up count as blanks.
bool isBlank(char c) { return (signed char)c <= ' '; }

char* skipLeading(char* s) {
  while (*s != '\0' && isBlank(*s)) s++;
  return s;
}

void trimTrailing(char* s) {
  size_t n = strlen(s);
  while (n > 0 && isBlank(s[n - 1])) s[--n] = '\0';
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

// Case-insensitive comparison of names of equal length.
bool namesEqual(const char* a, size_t aLen, const char* b) {
  if (strlen(b) != aLen) return false;
  for (size_t i = 0; i < aLen; i++)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

// A section header: first non-blank '[' and a ']' somewhere after it.
// Returns the name's start and sets its length.
const char* headerName(char* line, size_t* len) {
  char* sp = skipLeading(line);
  if (*sp != '[') return nullptr;
  char* close = strchr(sp, ']');
  if (!close) return nullptr;
  *len = (size_t)(close - sp - 1);
  return sp + 1;
}

// A key line: returns the start of the key name, sets its length and the
// separator. Null for headers, comments and lines without a separator.
char* keyLine(char* line, size_t* keyLen, char** sep) {
  char* sp = skipLeading(line);
  if (*sp == '[') return nullptr;
  char* s = strchr(sp, '=');
  if (!s) s = strchr(sp, ':');
  if (!s) return nullptr;
  if (*sp == ';' || *sp == '#') return nullptr;
  assert(*s == '=' || *s == ':');
  char* ke = s;
  while (ke > sp && isBlank(ke[-1])) ke--;
  *keyLen = (size_t)(ke - sp);
  *sep = s;
  return sp;
}

// Cuts an inline comment and the trailing blanks off a value and removes
// surrounding quotes. Returns the start of the cleaned value.
char* cleanValue(char* v, bool* quoted) {
  *quoted = false;
  if (*v == ';' || *v == '#') {
    *v = '\0';
    return v;
  }
  bool inQuotes = false;
  for (char* p = v; *p != '\0';) {
    if ((p[0] == '"' && p[1] == '"') || (p[0] == '\\' && p[1] == '"')) {
      p += 2;
    } else if (*p == '"') {
      inQuotes = !inQuotes;
      p++;
    } else if ((*p == ';' || *p == '#') && !inQuotes) {
      *p = '\0';
      break;
    } else {
      p++;
    }
  }
  trimTrailing(v);
  size_t n = strlen(v);
  if (n >= 1 && v[0] == '"' && v[n - 1] == '"') {
    *quoted = true;
    if (n == 1) {
      v[0] = '\0';
      return v;
    }
    v[n - 1] = '\0';
    return v + 1;
  }
  return v;
}

// Copies src into dst (cut to size - 1); a quoted value turns \" and "" into ".
int copyValue(char* dst, int32_t size, const char* src, bool quoted) {
  int n = 0;
  while (*src != '\0' && n < size - 1) {
    if (quoted && ((src[0] == '\\' && src[1] == '"') || (src[0] == '"' && src[1] == '"'))) {
      dst[n++] = '"';
      src += 2;
    } else {
      dst[n++] = *src++;
    }
  }
  dst[n] = '\0';
  return n;
}

// Positions fp on the line after the header of `section`; an empty or absent
// section name means the top of the file.
bool findSection(FILE* fp, const char* section, char* line) {
  if (section == nullptr || *section == '\0') return true;
  while (fgets(line, LINE_BUFFER, fp)) {
    size_t len;
    const char* name = headerName(line, &len);
    if (name && namesEqual(name, len, section)) return true;
  }
  return false;
}

// Finds the key in its section and copies its cleaned value into value.
bool lookup(const char* section, const char* key, char* value, bool* quoted, const char* fileName) {
  FILE* fp = openForReading(fileName);
  if (!fp) return false;
  char line[LINE_BUFFER];
  bool found = false;
  if (findSection(fp, section, line)) {
    while (fgets(line, LINE_BUFFER, fp)) {
      if (*skipLeading(line) == '[') break;
      size_t len;
      char* sep;
      char* name = keyLine(line, &len, &sep);
      if (!name || !namesEqual(name, len, key)) continue;
      char* v = cleanValue(skipLeading(sep + 1), quoted);
      memmove(value, v, strlen(v) + 1);
      found = true;
      break;
    }
  }
  fclose(fp);
  return found;
}

}  // namespace

int iniReadString(const char* section, const char* key, const char* defValue, char* buf, int32_t size,
                  const char* fileName) {
  if (buf == nullptr || size < 1 || key == nullptr) return 0;
  char value[LINE_BUFFER];
  bool quoted = false;
  if (fileName && lookup(section, key, value, &quoted, fileName)) return copyValue(buf, size, value, quoted);
  return copyValue(buf, size, defValue ? defValue : "", false);
}

int32_t iniReadLong(const char* section, const char* key, int32_t defValue, const char* fileName) {
  char buf[64];
  int len = iniReadString(section, key, "", buf, sizeof buf, fileName);
  if (len == 0) return defValue;
  int base = (len >= 2 && (buf[1] == 'x' || buf[1] == 'X')) ? 16 : 10;
  long long v = strtoll(buf, nullptr, base);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return (int32_t)v;
}

int iniReadBool(const char* section, const char* key, int defValue, const char* fileName) {
  if (key == nullptr) return defValue;
  char buf[2];
  iniReadString(section, key, "", buf, sizeof buf, fileName);
  switch (buf[0]) {
    case '1': case 'T': case 't': case 'Y': case 'y': return 1;
    case '0': case 'F': case 'f': case 'N': case 'n': return 0;
    default: return defValue;
  }
}

double iniReadFloat(const char* section, const char* key, double defValue, const char* fileName) {
  char buf[64];
  if (iniReadString(section, key, "", buf, sizeof buf, fileName) == 0) return defValue;
  return strtod(buf, nullptr);
}

int iniSectionName(int index, char* buf, int32_t size, const char* fileName) {
  if (buf == nullptr || size < 1) return 0;
  buf[0] = '\0';
  FILE* fp = openForReading(fileName);
  if (!fp) return 0;
  char line[LINE_BUFFER];
  int n = 0;
  while (fgets(line, LINE_BUFFER, fp)) {
    size_t len;
    const char* name = headerName(line, &len);
    if (!name) continue;
    if (index-- == 0) {
      line[(name - line) + len] = '\0';
      n = copyValue(buf, size, name, false);
      break;
    }
  }
  fclose(fp);
  return n;
}

int iniKeyName(const char* section, int index, char* buf, int32_t size, const char* fileName) {
  if (buf == nullptr || size < 1) return 0;
  buf[0] = '\0';
  FILE* fp = openForReading(fileName);
  if (!fp) return 0;
  char line[LINE_BUFFER];
  int n = 0;
  if (findSection(fp, section, line)) {
    while (fgets(line, LINE_BUFFER, fp)) {
      if (*skipLeading(line) == '[') break;
      size_t len;
      char* sep;
      char* name = keyLine(line, &len, &sep);
      if (!name) continue;
      if (index-- == 0) {
        name[len] = '\0';
        n = copyValue(buf, size, name, false);
        break;
      }
    }
  }
  fclose(fp);
  return n;
}

int iniBrowse(IniCallback callback, void* userData, const char* fileName) {
  if (callback == nullptr) return 0;
  FILE* fp = openForReading(fileName);
  if (!fp) return 0;
  char line[LINE_BUFFER];
  char section[LINE_BUFFER] = "";
  while (fgets(line, LINE_BUFFER, fp)) {
    size_t len;
    const char* header = headerName(line, &len);
    if (header) {
      memcpy(section, header, len);
      section[len] = '\0';
      continue;
    }
    char* sep;
    char* name = keyLine(line, &len, &sep);
    if (!name) continue;
    bool quoted;
    char* v = cleanValue(skipLeading(sep + 1), &quoted);
    char value[LINE_BUFFER];
    copyValue(value, sizeof value, v, quoted);
    name[len] = '\0';
    if (!callback(section, name, value, userData)) break;
  }
  fclose(fp);
  return 1;
}

namespace {

// Writes key=value, quoting the value where a reader would otherwise cut it.
void writeKeyLine(FILE* out, const char* key, const char* value) {
  size_t n = strlen(value);
  bool quote = value[0] == '"' || value[0] == ';' || value[0] == '#' || (n > 0 && value[n - 1] == ' ');
  for (const char* p = value; !quote && *p != '\0' && *p != '"'; p++)
    if (*p == ';' || *p == '#') quote = true;
  fprintf(out, "%s=", key);
  if (quote) {
    fputc('"', out);
    for (const char* p = value; *p != '\0'; p++) {
      if (*p == '"') fputc('\\', out);
      fputc(*p, out);
    }
    fputc('"', out);
  } else {
    fputs(value, out);
  }
  fputc('\n', out);
}

bool isHeaderLine(char* line) {
  size_t len;
  return headerName(line, &len) != nullptr || *skipLeading(line) == '[';
}

}  // namespace

int iniWriteString(const char* section, const char* key, const char* value, const char* fileName) {
  if (fileName == nullptr) return 0;
  if (key && value) {
    char current[LINE_BUFFER];
    bool quoted;
    if (lookup(section, key, current, &quoted, fileName)) {
      char unescaped[LINE_BUFFER];
      copyValue(unescaped, sizeof unescaped, current, quoted);
      if (strcmp(unescaped, value) == 0) return 1;
    }
  }
  bool hasSection = section != nullptr && *section != '\0';
  FILE* in = openForReading(fileName);
  if (!in) {
    // Something that is there but cannot be read is not replaced.
    struct stat st;
    if (stat(fileName, &st) == 0) return 0;
    if (!key || !value) return 1;
    FILE* out = fopen(fileName, "wb");
    if (!out) return 0;
    if (hasSection) fprintf(out, "[%s]\n", section);
    writeKeyLine(out, key, value);
    fclose(out);
    return 1;
  }
  size_t nameLen = strlen(fileName);
  char* tempName = (char*)malloc(nameLen + 1);
  if (!tempName) {
    fclose(in);
    return 0;
  }
  memcpy(tempName, fileName, nameLen + 1);
  if (nameLen > 0) tempName[nameLen - 1] = '~';
  FILE* out = fopen(tempName, "wb");
  if (!out) {
    fclose(in);
    free(tempName);
    return 0;
  }

  char line[LINE_BUFFER];
  bool endsWithNewline = true;
  auto copyLine = [&](const char* l) {
    fputs(l, out);
    size_t n = strlen(l);
    if (n > 0) endsWithNewline = l[n - 1] == '\n';
  };
  auto newLineFirst = [&]() {
    if (!endsWithNewline) fputc('\n', out);
    endsWithNewline = true;
  };

  // Copy up to the section's header.
  bool inSection = !hasSection;
  if (hasSection) {
    while (fgets(line, LINE_BUFFER, in)) {
      size_t len;
      const char* name = headerName(line, &len);
      if (name && namesEqual(name, len, section)) {
        inSection = true;
        if (key) copyLine(line);
        break;
      }
      copyLine(line);
    }
  }

  bool pendingHeader = false;  // a header line read while leaving the section
  if (inSection) {
    bool done = false;
    while (!done && fgets(line, LINE_BUFFER, in)) {
      if (isHeaderLine(line)) {
        pendingHeader = true;
        break;
      }
      if (!key) continue;  // dropping the whole section
      size_t len;
      char* sep;
      char lineCopy[LINE_BUFFER];
      memcpy(lineCopy, line, sizeof line);
      char* name = keyLine(lineCopy, &len, &sep);
      if (name && namesEqual(name, len, key)) {
        if (value) {
          newLineFirst();
          writeKeyLine(out, key, value);
        }
        done = true;
        key = nullptr;  // written or removed
        value = nullptr;
        break;
      }
      copyLine(line);
    }
    if (key && value) {
      newLineFirst();
      writeKeyLine(out, key, value);
      key = nullptr;
    }
    if (pendingHeader) copyLine(line);
  } else if (key && value) {
    newLineFirst();
    fprintf(out, "[%s]\n", section);
    writeKeyLine(out, key, value);
  }
  while (fgets(line, LINE_BUFFER, in)) copyLine(line);

  fclose(in);
  fclose(out);
  remove(fileName);
  int ok = rename(tempName, fileName) == 0;
  free(tempName);
  return ok;
}

int iniWriteLong(const char* section, const char* key, int32_t value, const char* fileName) {
  char buf[32];
  snprintf(buf, sizeof buf, "%ld", (long)value);
  return iniWriteString(section, key, buf, fileName);
}

int iniWriteFloat(const char* section, const char* key, double value, const char* fileName) {
  char buf[64];
  snprintf(buf, sizeof buf, "%f", value);
  return iniWriteString(section, key, buf, fileName);
}
