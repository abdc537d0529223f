#!/usr/bin/env python3
"""Times sorv.find against `sorv_attr find` on the same query and tree, taking turns in the same
run: the command with its output to /dev/null, and a Python process that imports sorv and loops
over the hits, each on one thread and on every core, once both are shown to give the same paths
in the same order. Prints the medians, the ratio of sorv.find to the command (the target is at
most 1.1) and the load average before each round.

Usage: python_find.py SORV_ATTR TREE ROUNDS
"""

import os
import statistics
import subprocess
import sys
import time

import sorv

QUERY = 'Pages >= 10 && Title ~ "report" && BEOS:TYPE == "text/*"'
LOOP = ("import sorv, sys\n"
        "n = 0\n"
        "for hit in sorv.find(sys.argv[1], sys.argv[2], threads=int(sys.argv[3])):\n"
        "    n += 1\n")


def timed(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    command, tree, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
    cores = len(os.sched_getaffinity(0))
    for threads in (1, cores):
        found = subprocess.run([command, "find", "-0", "--threads", str(threads), QUERY, tree],
                               check=True, capture_output=True).stdout
        hits = b"".join(hit.path + b"\0" for hit in
                        sorv.find(QUERY, os.fsencode(tree), threads=threads))
        assert hits == found, "sorv.find gives other paths than the command"
    count = found.count(b"\0")
    print(f"{count:,} paths of {QUERY}, the same from both")
    python = [sys.executable, "-c", LOOP, QUERY, tree]
    kinds = {}
    for threads in (1, cores):
        kinds[f"sorv_attr find, {threads} threads"] = [command, "find", "--threads",
                                                       str(threads), QUERY, tree]
        kinds[f"sorv.find, {threads} threads"] = python + [str(threads)]
    # Python's own start and import, which the loop's time holds too.
    kinds["python3 -c 'import sorv'"] = [sys.executable, "-c", "import sorv"]
    times = {name: [] for name in kinds}
    for each in range(rounds):
        load = os.getloadavg()[0]
        for name, run in kinds.items():
            times[name].append(timed(run))
        print(f"round {each + 1}: load {load:.1f}, " + ", ".join(
            f"{name} {times[name][-1]:.3f} s" for name in kinds))
    medians = {name: statistics.median(values) for name, values in times.items()}
    for name, value in medians.items():
        print(f"  {name:36} median {value:.3f} s")
    for threads in (1, cores):
        ratios = [python / command for python, command in
                  zip(times[f"sorv.find, {threads} threads"],
                      times[f"sorv_attr find, {threads} threads"])]
        print(f"  sorv.find / sorv_attr find, {threads} threads: median of the rounds' ratios "
              f"{statistics.median(ratios):.3f} (target at most 1.1)")
    print(f"load average after: {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
