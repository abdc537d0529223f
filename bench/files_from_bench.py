"""Times sorv_attr taking 100,000 paths from a list (--files0-from) against the same paths as
operands, in one run (the stack limit raised so that they fit one argument list) and as xargs -0
hands them over in runs of its own size, once all three are shown to print the same bytes; on
every core and on one thread, with list -l and get, and the peak memory of each.
Usage: files_from_bench.py SORV_ATTR TREE ROUNDS"""
import hashlib
import os
import statistics
import subprocess
import sys
import time


def run(command, cwd):
    """The seconds that the shell command takes, and the peak memory of the commands it runs in
    KiB, as time(1) tells it: a process forked from this one would count this one's memory."""
    peak_file = os.path.join(cwd, "..", "peak")
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak_file, "bash", "-c", command],
                       stdout=null, cwd=cwd, check=True)
        elapsed = time.perf_counter() - start
    with open(peak_file) as f:
        return elapsed, int(f.read().split()[-1])


def output(command, cwd):
    printed = subprocess.run(["bash", "-c", command], stdout=subprocess.PIPE, cwd=cwd,
                             check=True).stdout
    return hashlib.sha256(printed).digest()


def main():
    tool, tree, rounds = os.path.abspath(sys.argv[1]), sys.argv[2], int(sys.argv[3])
    cores = os.cpu_count() or 1
    subprocess.run(["bash", "-c", "find files -type f -print0 | sort -z > ../paths0"], cwd=tree,
                   check=True)
    with open(os.path.join(tree, "..", "paths0"), "rb") as f:
        count = f.read().count(b"\0")
    # The first way is worth its name only when xargs hands every path over in one run.
    runs = subprocess.run(["bash", "-c", "ulimit -s 65536; xargs -0 -s 6000000 sh -c 'echo $#' sh "
                           "<../paths0"], cwd=tree, capture_output=True, text=True,
                          check=True).stdout.split()
    if runs != [str(count)]:
        sys.exit(f"xargs splits the {count} paths into runs of {runs}, not one")
    # One run: a stack of 64 MiB lets the kernel take an argument list of 16 MiB.
    ways = {
        "operands, one run": "ulimit -s 65536; xargs -0 -s 6000000 {tool} {line} <../paths0",
        "xargs -0": "xargs -0 {tool} {line} <../paths0",
        "--files0-from": "{tool} {line} --files0-from=../paths0",
    }
    lines = {f"list -l ({cores} threads)": "list -l", "list -l --threads 1": "list -l --threads 1",
             "get": "get BEOS:TYPE"}
    commands = {}
    for title, line in lines.items():
        shown = None
        for way, template in ways.items():
            command = template.format(tool=tool, line=line)
            printed = output(command, tree)
            if shown is not None and printed != shown:
                sys.exit(f"{title}: {way} prints other bytes")
            shown = printed
            commands[(title, way)] = command
    print(f"{count} paths; the three ways print the same bytes; cores: {cores}, rounds: {rounds}")
    times = {key: [] for key in commands}
    peaks = {key: 0 for key in commands}
    for _ in range(rounds):
        for key, command in commands.items():
            elapsed, peak = run(command, tree)
            times[key].append(elapsed)
            peaks[key] = max(peaks[key], peak)
    for title in lines:
        base = statistics.median(times[(title, "operands, one run")])
        for way in ways:
            median = statistics.median(times[(title, way)])
            print(f"{title:24} {way:18} median {median:.3f} s, {median / base:.3f} of one run, "
                  f"peak {peaks[(title, way)]} KiB")


if __name__ == "__main__":
    main()
