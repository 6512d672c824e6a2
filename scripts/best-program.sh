#!/bin/sh
# Prints the level of the fastest tarvelion program for a processor: bmi2,
# popcnt or generic. Reads a cpuinfo file (default /proc/cpuinfo); the first
# processor's vendor, family and flags decide.
#
# The bmi2 program looks its sliders up with PEXT. Intel runs PEXT in one
# cycle, and so does AMD from family 25 (Zen 3) on; Zen 1 and Zen 2 (family
# 23, and the Zen-1 based Hygon family 24) run it in microcode, so slowly
# that the popcnt program's magic multiplication is much faster there.
# The bmi2 program is also compiled for AVX2 and the popcnt program for
# AVX, so each is chosen only where those are present too.
set -eu
cpuinfo=${1:-/proc/cpuinfo}
if [ ! -r "$cpuinfo" ]; then
  echo "best-program.sh: cannot read $cpuinfo" >&2
  exit 1
fi
awk -F: '
  function value(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
  function has(flag) { return index(flags, " " flag " ") > 0 }
  /^processor[ \t]*:/ { seen++ }
  seen > 1 { exit }
  /^vendor_id[ \t]*:/ { vendor = value($2) }
  /^cpu family[ \t]*:/ { family = value($2) + 0 }
  /^flags[ \t]*:/ { flags = " " value($2) " " }
  END {
    fastPext = vendor == "GenuineIntel" || \
               ((vendor == "AuthenticAMD" || vendor == "HygonGenuine") && family >= 25)
    if (fastPext && has("bmi2") && has("popcnt") && has("avx2")) print "bmi2"
    else if (has("popcnt") && has("avx")) print "popcnt"
    else print "generic"
  }' "$cpuinfo"
