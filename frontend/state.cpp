/*
 * Defines the two global records that every thread reads and writes.
 */
#include "frontend/state.h"

EngineState engineState;
TimeControl timeControl;
