// Test entry: builds the engine's start-up tables once, then runs the tests.
#include <gtest/gtest.h>

#include "tests/test_support.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  initEngineForTests();
  return RUN_ALL_TESTS();
}
