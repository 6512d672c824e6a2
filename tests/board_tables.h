// Makes sure the attack tables of this program's level exist, whatever the
// test runner has set up before.
#pragma once

#include "board/attack_init.h"

inline void ensureAttackTables() {
  initAttackTables();
#if defined(TARVELION_USE_PEXT)
  static bool pextBuilt = false;
  if (!pextBuilt) buildPextTables();
  pextBuilt = true;
#endif
}
