// Reads "tarvelion.ini" into engineState and timeControl. A file that is
// missing or is not a regular file gives the defaults.
#pragma once

#include "board/types.h"

void readConfig(const char* fileName);
u64 hashEntriesFromMB(u64 sizeMB);
u32 largePageRoundMB(i32 sizeMB);
