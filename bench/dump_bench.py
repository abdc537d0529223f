"""Times `sorv_attr dump -R` with one thread and with every core against
`getfattr -R -d -m - -e hex` on the same tree, alternating, once both are shown to write the same
dump (getfattr walks directories unsorted, so the files' blocks are compared sorted).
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
    commands = {
        "getfattr -R -d -m - -e hex": ["getfattr", "-R", "-d", "-m", "-", "-e", "hex", "files"],
        "sorv_attr dump -R --threads 1": [tool, "dump", "-R", "--threads", "1", "files"],
        f"sorv_attr dump -R ({cores} threads)": [tool, "dump", "-R", "files"],
    }
    names = list(commands)
    if blocks(commands[names[0]], tree) != blocks(commands[names[1]], tree):
        sys.exit("the dumps differ")
    print("the dumps are the same")
    times = {name: [] for name in commands}
    for _ in range(rounds):
        for name, command in commands.items():
            times[name].append(run(command, tree))
    medians = {name: statistics.median(values) for name, values in times.items()}
    print(f"cores: {cores}, rounds: {rounds}")
    for name, values in times.items():
        print(f"{name:32} median {medians[name]:.3f} s  ({', '.join(f'{v:.2f}' for v in values)})")
    print(f"--threads 1 / getfattr: {medians[names[1]] / medians[names[0]]:.3f}")
    print(f"{cores} threads / getfattr: {medians[names[2]] / medians[names[0]]:.3f}")


if __name__ == "__main__":
    main()
