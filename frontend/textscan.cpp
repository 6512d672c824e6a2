/*
 * Splits command lines into blank-separated words and reads integers through strtoll, clamping
 * them to the 32-bit range.
 */
#include "frontend/textscan.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

static bool isSeparator(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string> splitWords(const std::string& line) {
  std::vector<std::string> words;
  const char* s = line.c_str();  // a NUL byte ends the line
  while (*s) {
    while (isSeparator(*s)) s++;
    const char* start = s;
    while (*s && !isSeparator(*s)) s++;
    // Trailing blanks yield no empty word.
    if (s > start) words.emplace_back(start, (size_t)(s - start));
  }
  return words;
}

// Example: 3000000000 becomes INT32_MAX, 2147483647.
static i32 saturate(long long v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return (i32)v;
}

i32 wordValue(const std::string& word) { return scanNumber(word.c_str(), 10); }

// strtoll stops at the first character that is not part of a number.
i32 scanNumber(const char* text, int base) {
  while (*text && isspace((unsigned char)*text)) text++;
  return saturate(strtoll(text, nullptr, base));
}
