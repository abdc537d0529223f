"""Times `sorv_attr dump -R` with one thread and with every core against
`getfattr -R -d -e hex` on the same tree, alternating, once both are shown to write the same
dump (getfattr walks directories unsorted, so the files' blocks are compared sorted): with every
name (-m -), and with the names that a pattern matches (-m '^user\\.'), which each thread
matches on a compiled copy of its own.
Usage: dump_bench.py SORV_ATTR TREE ROUNDS"""
import os
import statistics
import subprocess
import sys
import time


def run(command, cwd):
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        subprocess.run(command, stdout=null, cwd=cwd, check=True)
        return time.perf_counter() - start


def blocks(command, cwd):
    dump = subprocess.run(command, stdout=subprocess.PIPE, cwd=cwd, check=True).stdout
    return sorted(dump.split(b"\n\n"))


def main():
    tool, tree, rounds = os.path.abspath(sys.argv[1]), sys.argv[2], int(sys.argv[3])
    cores = os.cpu_count() or 1
    commands = {}
    for pattern in ["-", "^user\\."]:
        commands[f"getfattr -m {pattern}"] = ["getfattr", "-R", "-d", "-m", pattern, "-e", "hex",
                                              "files"]
        commands[f"dump -m {pattern} --threads 1"] = [tool, "dump", "-R", "-m", pattern,
                                                      "--threads", "1", "files"]
        commands[f"dump -m {pattern} ({cores} threads)"] = [tool, "dump", "-R", "-m", pattern,
                                                            "files"]
    names = list(commands)
    for first in range(0, len(names), 3):
        if blocks(commands[names[first]], tree) != blocks(commands[names[first + 1]], tree):
            sys.exit(f"the dumps of {names[first]} differ")
    print("the dumps are the same")
    times = {name: [] for name in commands}
    for _ in range(rounds):
        for name, command in commands.items():
            times[name].append(run(command, tree))
    medians = {name: statistics.median(values) for name, values in times.items()}
    print(f"cores: {cores}, rounds: {rounds}")
    for name, values in times.items():
        print(f"{name:32} median {medians[name]:.3f} s  ({', '.join(f'{v:.2f}' for v in values)})")
    for first in range(0, len(names), 3):
        peer = medians[names[first]]
        print(f"{names[first + 1]} / getfattr: {medians[names[first + 1]] / peer:.3f}")
        print(f"{names[first + 2]} / getfattr: {medians[names[first + 2]] / peer:.3f}")


if __name__ == "__main__":
    main()
