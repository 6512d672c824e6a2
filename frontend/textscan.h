// Small helpers that read words and numbers out of command lines without
// fixed buffers and without overflow.
#pragma once

#include <string>
#include <vector>

#include "board/types.h"

// The blank-separated words of a line.
std::vector<std::string> splitWords(const std::string& line);
// The integer at the start of a word (optional sign, then digits; 0 when
// there are none), saturated to 32 bits.
i32 wordValue(const std::string& word);
// Like scanf's " %i" (base 0) or " %d" (base 10) on text: blanks skipped,
// saturated to 32 bits; 0 when no number can be read.
i32 scanNumber(const char* text, int base);
