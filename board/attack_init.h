// Start-up builders of the attack tables. Kept apart from attacks.h so that
// the start-up unit, compiled for any processor, sees no bitboard inline code.
#pragma once

// Fills the leaper, line and magic tables. Idempotent. Must run before any
// lookup; checkCpuFeatures calls it once the processor has passed its test.
void initAttackTables();

#if defined(TARVELION_USE_PEXT)
// Builds the PEXT-indexed copies of the slider tables from the magic tables
// (initAttackTables first). Only the bmi2 program has them.
void buildPextTables();
#endif
