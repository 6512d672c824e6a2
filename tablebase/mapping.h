// Read-only mappings of whole table files, and the existence test of the
// start-up scan.
#pragma once

#include "board/types.h"

// Maps the file whole and read-only and stores its length in *size. On
// failure prints the line of the step that failed ("Could not open %s for
// reading." when the file cannot be opened or is not a regular file) and
// returns null with *size 0; the caller decides what a missing table means,
// the program goes on.
const u8* egtbMapFile(const char* path, u64* size);
// Releases a mapping made by egtbMapFile; null does nothing.
void egtbUnmapFile(const u8* data, u64 size);
// True for a regular file of at least one byte: only such a file can ever be
// mapped, so anything else is not registered.
bool egtbFileUsable(const char* path);
