// Standard input read by whole lines, whatever their length. The mode line,
// the console and the UCI reader all take their lines from here, so no byte
// is lost when one of them hands over to the next.
#pragma once

#include <string>

#include "board/types.h"

// Reads the next line without its line end (a trailing CR is dropped too).
// A last line without a newline is still returned. False at end of input.
bool readInputLine(std::string& line);
// When the end of the line last returned arrived from standard input
// (getTimeMs): lines that came in one piece share the time of that read.
i32 lastInputLineArrivalMs();
