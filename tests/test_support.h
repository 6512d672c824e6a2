// Helpers shared by the tests.
#pragma once

#include <string>

// Builds every start-up table the engine needs (attack tables, evaluation
// parameters) without printing anything.
void initEngineForTests();

// Directory of the real data files: $TARVELION_DATA or ../shared/data.
std::string testDataDir();
