#!/usr/bin/env bash
# Runs the benchmark program of each processor level that this machine can run.
set -euo pipefail
dir=${1:-build/release}
what=${2:-bench}
levels="generic"
grep -qw popcnt /proc/cpuinfo && levels="popcnt $levels"
grep -qw bmi2 /proc/cpuinfo && levels="bmi2 $levels"
for level in $levels; do
  echo "== tarvelion-$level"
  "$dir/tarvelion-bench-$level" "$what"
done
