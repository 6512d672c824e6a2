#!/usr/bin/env python3
"""Short clocks as a GUI sees them: for every own clock N from 1 to 100 ms,
sends "go wtime N btime N" and measures the wall time from writing the line
to reading "bestmove". Reports the slowest answer for each N and every answer
that came after its clock had run out (a loss on time under a GUI).

Then, for a position whose first iteration alone runs for seconds (a
quiescence search over sixteen promotions), the slowest answer to
"go movetime 100" and to "go wtime 300 btime 300 winc 10 binc 10": only the
hard deadline of a timed move ends those searches.

Runs the program in an empty working directory (default configuration: no
tarvelion.ini, so also no book file) after "isready" has faulted its tables
in; the position is set up, and confirmed with "isready", before the clock
starts, as a GUI does.

Usage: scripts/clock_bench.py [program] [repeats]
  program  default build/release/tarvelion-bmi2
  repeats  searches per clock and position (default 3)
"""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_timing import Engine  # noqa: E402

POSITIONS = [
    "startpos",
    "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1P/PPPBBPPP/R3K2R w KQkq - 0 1",
    "fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R b KQ - 0 8",
    "fen 8/5pk1/6p1/3R4/7P/6P1/r4PK1/8 w - - 0 40",
]

PROMOTIONS = "fen 8/PPPPPPPP/8/8/8/8/pppppppp/K6k w - - 0 1"
DEADLINE_GOS = [("go movetime 100", 100), ("go wtime 300 btime 300 winc 10 binc 10", 300)]


def processor_name():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown processor"


def main():
    program = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release/tarvelion-bmi2")
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    with tempfile.TemporaryDirectory() as workdir:
        e = Engine(program, workdir)
        e.send("uci")
        e.wait_for("uciok")
        e.send("isready")
        e.wait_for("readyok")
        slowest = {}
        late = []
        for n in range(1, 101):
            worst = 0.0
            for position in POSITIONS:
                for _ in range(repeats):
                    e.send("position " + position)
                    e.send("isready")
                    e.wait_for("readyok")
                    start = time.monotonic()
                    e.send("go wtime %d btime %d" % (n, n))
                    ms = (e.wait_for("bestmove") - start) * 1000.0
                    worst = max(worst, ms)
                    if ms > n:
                        late.append((n, ms, position))
            slowest[n] = worst
        deadline = []
        for go, clock in DEADLINE_GOS:
            worst = 0.0
            for _ in range(repeats * 3):
                e.send("position " + PROMOTIONS)
                e.send("isready")
                e.wait_for("readyok")
                start = time.monotonic()
                e.send(go)
                worst = max(worst, (e.wait_for("bestmove") - start) * 1000.0)
            deadline.append((go, clock, worst))
        e.close()

    searches = 100 * len(POSITIONS) * repeats
    print("%s on %s" % (os.path.basename(program), processor_name()))
    print("slowest answer to \"go wtime N\" (ms), %d searches per N:" % (len(POSITIONS) * repeats))
    for first in range(1, 101, 10):
        print("  N %3d-%3d: " % (first, first + 9) + " ".join("%5.1f" % slowest[n] for n in range(first, first + 10)))
    n_worst = max(slowest, key=slowest.get)
    print("slowest of all: %.1f ms at N = %d" % (slowest[n_worst], n_worst))
    worst_margin = max(slowest[n] - n for n in slowest)
    print("largest overrun of the clock: %.1f ms (negative: every answer in time)" % worst_margin)
    print("answers after the clock ran out: %d of %d" % (len(late), searches))
    for n, ms, position in late[:10]:
        print("  N %d: %.1f ms (%s)" % (n, ms, position))
    print("slowest answer in %s, %d searches each:" % (PROMOTIONS, repeats * 3))
    for go, clock, worst in deadline:
        print("  %-40s %7.1f ms (clock %d ms)" % (go, worst, clock))


if __name__ == "__main__":
    main()
