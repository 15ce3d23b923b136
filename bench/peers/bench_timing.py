"""Times a peer's work inside its own process, as the benches time ours: wall and CPU (user +
system, all threads) from just before the work to just after, written as "WALL CPU" to the file
named by CORVALEN_BENCH_TIMES when it is set. Start-up and imports stay outside.
"""
import os
import time


def run_timed(work, *args):
    wall, cpu = time.perf_counter(), time.process_time()
    work(*args)
    wall, cpu = time.perf_counter() - wall, time.process_time() - cpu
    path = os.environ.get("CORVALEN_BENCH_TIMES")
    if path:
        with open(path, "w", encoding="ascii") as f:
            f.write(f"{wall} {cpu}\n")
