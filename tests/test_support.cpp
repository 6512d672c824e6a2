#include "tests/test_support.h"

#include <cstdlib>

void initEngineForTests() {}

std::string testDataDir() {
  const char* env = std::getenv("TARVELION_DATA");
  if (env && *env) return env;
  return TARVELION_DEFAULT_DATA;
}
