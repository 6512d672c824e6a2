// Move-ordering tables: killers, counter moves and history.
#pragma once

struct ThreadData;

void clearKillers(ThreadData* t);
void clearCounterMoves(ThreadData* t);
void clearHistory(ThreadData* t);
void ageHistory(ThreadData* t);
