#!/usr/bin/env bash
# Runs the benchmark program of each processor level that this machine can run,
# and the short-clock benchmark of each level's engine program.
#   scripts/bench.sh [build dir] [bench | bench-perft | bench-eval | bench-search | bench-clock]
# bench-perft prints one table: the perft rates of the three programs side by
# side. With BENCH_ROUNDS=n each program runs n times, the programs taking
# turns, and each keeps its best rate per position: on a shared machine one
# run of each can be far apart from another.
set -euo pipefail
dir=${1:-build/release}
what=${2:-bench}
scripts=$(dirname "$0")
levels="generic"
grep -qw popcnt /proc/cpuinfo && levels="popcnt $levels"
grep -qw bmi2 /proc/cpuinfo && levels="bmi2 $levels"

if [ "$what" != bench-perft ]; then
  echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
  for level in $levels; do
    echo "== tarvelion-$level"
    if [ "$what" != bench-clock ]; then
      "$dir/tarvelion-bench-$level" "$what"
    fi
    if [ "$what" = bench ] || [ "$what" = bench-clock ]; then
      echo "-- clock"
      "$scripts/clock_bench.py" "$dir/tarvelion-$level"
    fi
  done
  exit 0
fi

rounds=${BENCH_ROUNDS:-1}
runs=$(mktemp)
trap 'rm -f "$runs"' EXIT
for ((round = 1; round <= rounds; round++)); do
  for level in $levels; do
    if ! run=$("$dir/tarvelion-bench-$level" perft); then
      echo "tarvelion-$level: perft failed" >&2
      echo "$run" >&2
      exit 1
    fi
    echo "$run" | sed -n "s/^\(position\|total\)/$level \1/p" >>"$runs"
  done
done

echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), best of $rounds run(s)"
# Lines: "<level> position <n> depth <d>: <leaves> leaves ... <rate> M leaves/s"
#    and "<level> total: <leaves> leaves ... <rate> M leaves/s".
awk -v levels="bmi2 popcnt generic" '
  {
    row = $2 == "total:" ? "total" : $3
    if (!(row in leaves)) { order[++rows] = row; leaves[row] = $2 == "total:" ? $3 : $6; depth[row] = $5 }
    sub(/:$/, "", depth[row])
    rate = $(NF - 2) + 0
    if (rate > best[$1, row]) best[$1, row] = rate
  }
  END {
    n = split(levels, level, " ")
    printf "%-28s  M leaves/s per program\n", ""
    printf "%-9s %5s %12s", "position", "depth", "leaves"
    for (i = 1; i <= n; i++) printf " %8s", level[i]
    printf "\n"
    for (r = 1; r <= rows; r++) {
      row = order[r]
      printf "%-9s %5s %12s", row, row == "total" ? "" : depth[row], leaves[row]
      for (i = 1; i <= n; i++)
        if ((level[i], row) in best) printf " %8.1f", best[level[i], row]
        else printf " %8s", "-"
      printf "\n"
    }
  }' "$runs"
echo "make run starts tarvelion-$("$scripts/best-program.sh") on this processor"
