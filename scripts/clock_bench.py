#!/usr/bin/env python3
"""Short clocks as a GUI sees them: for every own clock N from 1 to 100 ms,
sends "go wtime N btime N" and measures the wall time from writing the line
to reading "bestmove". Reports the slowest answer for each N and every answer
that came after its clock had run out (a loss on time under a GUI).

Then, for a position whose first iteration alone runs for seconds (a
quiescence search over sixteen promotions), the slowest answer to
"go movetime 100" and to "go wtime 300 btime 300 winc 10 binc 10": only the
hard deadline of a timed move ends those searches.

Then the median and slowest answer to "go movetime N" for N = 10, 20 and
100, which must come by N ms.

Then "go movetime 1" with one and with eight threads: the median and
slowest answers, and how many of them came without a completed iteration
(every answer should be the move of one).

Runs the program in an empty working directory (default configuration: no
tarvelion.ini, so also no book file) after "isready" has faulted its tables
in; the position is set up, and confirmed with "isready", before the clock
starts, as a GUI does.

Last, the first move of fresh programs with eight threads and the default
table sizes: "go movetime 100" sent right after "uciok", and right after
"ucinewgame", with no "isready" (the tables are still being faulted in, or
have just been cleared), beside the same "go" sent after "isready".

Usage: scripts/clock_bench.py [program] [repeats]
  program  default build/release/tarvelion-bmi2
  repeats  searches per clock and position (default 3)
"""
import os
import statistics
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
MOVETIMES = [10, 20, 100]
FIRST_MOVE_RUNS = 5
# Positions where the last move generated is a blunder: a knight promotion,
# a pawn capture that loses the queen, a pawn push that leaves it en prise.
TINY_POSITIONS = POSITIONS + [
    "fen 8/5P2/8/8/8/k7/p7/4K3 w - - 0 1",
    "fen 4k3/8/1p6/2pq4/1P6/8/3R4/4K3 w - - 0 1",
    "fen 7k/8/8/8/8/3p4/PPn5/Q1K5 w - - 0 1",
]


def timed_go(e, go):
    """Milliseconds from writing the go line to reading "bestmove"."""
    start = time.monotonic()
    e.send(go)
    return (e.wait_for("bestmove") - start) * 1000.0


def tiny_movetimes(program, threads, repeats):
    """go movetime 1 after isready: (answer times in ms, answers without an info line)."""
    answers, unsearched = [], 0
    with tempfile.TemporaryDirectory() as workdir:
        with open(os.path.join(workdir, "tarvelion.ini"), "w") as f:
            f.write("[ENGINE]\nThread=%d\n" % threads)
        e = Engine(program, workdir)
        e.send("uci")
        e.wait_for("uciok")
        for position in TINY_POSITIONS:
            for _ in range(repeats * 3):
                e.send("position " + position)
                e.send("isready")
                e.wait_for("readyok")
                start = time.monotonic()
                e.send("go movetime 1")
                seen, lines = e.lines_until("bestmove")
                answers.append((seen - start) * 1000.0)
                if not any(line.startswith("info depth") for line in lines):
                    unsearched += 1
        e.close()
    return answers, unsearched


def first_moves(program):
    """go movetime 100 in fresh programs: (after uciok, after ucinewgame, after isready)."""
    after_uciok, after_newgame, after_isready = [], [], []
    with tempfile.TemporaryDirectory() as workdir:
        with open(os.path.join(workdir, "tarvelion.ini"), "w") as f:
            f.write("[ENGINE]\nThread=8\n")
        for _ in range(FIRST_MOVE_RUNS):
            e = Engine(program, workdir)
            e.send("uci")
            e.wait_for("uciok")
            e.send("position startpos")
            after_uciok.append(timed_go(e, "go movetime 100"))
            e.send("ucinewgame")
            e.send("position startpos moves e2e4")
            after_newgame.append(timed_go(e, "go movetime 100"))
            e.send("ucinewgame")
            e.send("position startpos")
            e.send("isready")
            e.wait_for("readyok")
            after_isready.append(timed_go(e, "go movetime 100"))
            e.close()
    return after_uciok, after_newgame, after_isready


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
        movetimes = []
        for n in MOVETIMES:
            answers = []
            for position in POSITIONS:
                for _ in range(repeats * 3):
                    e.send("position " + position)
                    e.send("isready")
                    e.wait_for("readyok")
                    answers.append(timed_go(e, "go movetime %d" % n))
            movetimes.append((n, answers))
        e.close()
    tiny = [(threads, tiny_movetimes(program, threads, repeats)) for threads in (1, 8)]
    firsts = first_moves(program)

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
    print("answer to \"go movetime N\" after isready (ms), %d searches each:" % len(movetimes[0][1]))
    for n, answers in movetimes:
        late_ones = sum(1 for ms in answers if ms > n)
        print("  N %4d: median %6.1f, slowest %6.1f, later than N: %d" %
              (n, statistics.median(answers), max(answers), late_ones))
    for threads, (answers, unsearched) in tiny:
        print("  N    1, %d thread%s: median %6.1f, slowest %6.1f, without a completed iteration: %d of %d" %
              (threads, "" if threads == 1 else "s", statistics.median(answers), max(answers), unsearched,
               len(answers)))
    print("first \"go movetime 100\" of a fresh program, 8 threads, default tables (ms), %d programs:" %
          FIRST_MOVE_RUNS)
    for label, answers in zip(("right after uciok", "right after ucinewgame", "after isready"), firsts):
        print("  %-24s median %6.1f, slowest %6.1f" % (label, statistics.median(answers), max(answers)))


if __name__ == "__main__":
    main()
