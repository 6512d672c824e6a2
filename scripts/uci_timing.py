#!/usr/bin/env python3
"""Times the UCI program as a GUI sees it: start-up to "uciok" with the
default table sizes, and "go movetime 1000" to "bestmove".

Usage: scripts/uci_timing.py [program] [runs]
  program  default build/release/tarvelion-bmi2
  runs     number of "go movetime 1000" searches (default 20)
"""
import os
import select
import statistics
import subprocess
import sys
import tempfile
import time


class Engine:
    def __init__(self, program, workdir):
        self.p = subprocess.Popen([program], cwd=workdir, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, bufsize=0)
        self.buf = b""

    def send(self, line):
        self.p.stdin.write((line + "\n").encode())
        self.p.stdin.flush()

    def wait_for(self, needle, timeout=60.0):
        """Reads until a line starting with needle arrives; returns that time."""
        return self.lines_until(needle, timeout)[0]

    def lines_until(self, needle, timeout=60.0):
        """Like wait_for; returns the time and the lines read before that one."""
        deadline = time.monotonic() + timeout
        skipped = []
        while True:
            while b"\n" in self.buf:
                line, self.buf = self.buf.split(b"\n", 1)
                if line.startswith(needle.encode()):
                    return time.monotonic(), skipped
                skipped.append(line.decode(errors="replace"))
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(needle)
            ready, _, _ = select.select([self.p.stdout], [], [], left)
            if ready:
                chunk = os.read(self.p.stdout.fileno(), 65536)
                if not chunk:
                    raise EOFError(needle)
                self.buf += chunk

    def close(self):
        try:
            self.send("quit")
        except BrokenPipeError:
            pass
        self.p.wait(timeout=30)


def main():
    program = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release/tarvelion-bmi2")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    with tempfile.TemporaryDirectory() as workdir:  # no tarvelion.ini: default sizes
        uciok = []
        for _ in range(5):
            e = Engine(program, workdir)
            start = time.monotonic()
            e.send("uci")
            uciok.append(e.wait_for("uciok") - start)
            e.close()
        print("uci -> uciok (default tables): median %.3f s, max %.3f s over %d starts" %
              (statistics.median(uciok), max(uciok), len(uciok)))

        e = Engine(program, workdir)
        e.send("uci")
        e.wait_for("uciok")
        times = []
        for _ in range(runs):
            e.send("position startpos")
            e.send("isready")
            e.wait_for("readyok")
            start = time.monotonic()
            e.send("go movetime 1000")
            times.append(e.wait_for("bestmove") - start)
        e.close()
        print("go movetime 1000 -> bestmove: median %.3f s, min %.3f s, max %.3f s over %d searches" %
              (statistics.median(times), min(times), max(times), runs))


if __name__ == "__main__":
    main()
