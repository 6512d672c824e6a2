// Reads "tarvelion.ini" into engineState and timeControl.
#pragma once

#include "board/types.h"

void readConfig(const char* fileName);
u64 hashEntriesFromMB(u64 sizeMB);
u32 largePageRoundMB(i32 sizeMB);
