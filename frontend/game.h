// Game and table life cycle.
#pragma once

#include "board/types.h"

Position* newGame();
void allocTables();
void clearTables();
void freeTables();
