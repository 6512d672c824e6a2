#!/usr/bin/env bash
# Runs the benchmark program of each processor level that this machine can run,
# and the short-clock benchmark of each level's engine program.
set -euo pipefail
dir=${1:-build/release}
what=${2:-bench}
levels="generic"
grep -qw popcnt /proc/cpuinfo && levels="popcnt $levels"
grep -qw bmi2 /proc/cpuinfo && levels="bmi2 $levels"
echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
for level in $levels; do
  echo "== tarvelion-$level"
  if [ "$what" != bench-clock ]; then
    "$dir/tarvelion-bench-$level" "$what"
  fi
  if [ "$what" = bench ] || [ "$what" = bench-clock ]; then
    echo "-- clock"
    "$(dirname "$0")/clock_bench.py" "$dir/tarvelion-$level"
  fi
done
