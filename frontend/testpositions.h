// The console's fixed test positions and the commands that evaluate them.
#pragma once

// True when the line is exactly one of the 32 test-position words.
bool isTestPositionWord(const char* line);
// Loads the word's position into the current slot of the game record (no
// new game first, nothing printed); some words then evaluate it.
void cmdTestPosition(const char* line);
// "isDraw": diagrams and scores of 21 drawn and 9 not drawn endings.
void cmdIsDraw(const char* line);
// "piece N": the value of the piece on square N mod 64 of a fixed position.
void cmdPiece(const char* line);
