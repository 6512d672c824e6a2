#!/bin/sh
# Prints one line: how many tests the last ctest run of each build directory
# skipped for want of the real data (Syzygy tables, PolyGlot book), and where
# the tests looked for it.
#   scripts/data-skips.sh build-dir...
# A test counts when ctest saw it skipped and its output names the data
# folder or TARVELION_DATA, as every data test's skip message does. A build
# directory without a log of its last run is left out.
set -eu
source_dir=$(cd "$(dirname "$0")/.." && pwd -P)
data=${TARVELION_DATA:-}
[ -n "$data" ] || data="$(dirname "$source_dir")/shared/data"

total=0
details=""
for dir in "$@"; do
  log="$dir/Testing/Temporary/LastTest.log"
  [ -r "$log" ] || continue
  count=$(awk -v data="$data" '
    function finish() { if (skipped && named) n++; skipped = 0; named = 0; out = 0 }
    /^[0-9]+\/[0-9]+ Testing: / { finish(); next }
    /^Output:$/ { out = 1; next }
    /^<end of output>$/ { out = 0; next }
    out && (index($0, "TARVELION_DATA") || index($0, data)) { named = 1 }
    !out && /^Skip regular expression found in output/ { skipped = 1 }
    END { finish(); print n + 0 }
  ' "$log")
  total=$((total + count))
  details="$details${details:+, }$(basename "$dir") $count"
done
[ -n "$details" ] || exit 0

if [ "$total" -eq 0 ]; then
  echo "0 tests skipped for want of the real data in $data (TARVELION_DATA)"
else
  echo "$total tests skipped for want of the real data in $data ($details): set TARVELION_DATA to the folder that holds it"
fi
