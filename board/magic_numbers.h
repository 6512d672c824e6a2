// The stored magic multipliers of the bishop and rook tables.
#pragma once

#include "board/types.h"

extern const u64 bishopMagicNumbers[64];
extern const u64 rookMagicNumbers[64];
