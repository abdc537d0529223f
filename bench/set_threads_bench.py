"""Times `sorv_attr set` of one attribute on many paths on all cores against the same on one
thread (--threads 1) and against setfattr with as many paths, taking turns in the same run: each
round runs, for each program in an order that moves by one each round, a set that creates the
attribute on every file and a set that replaces it, then removes it with os.removexattr so that
the next program starts from the same files. It checks first that each program stored the same
bytes, and prints the load of the machine before and after the rounds.

Usage: set_threads_bench.py SORV_ATTR TREE ROUNDS"""
import os
import statistics
import subprocess
import sys
import time

NAME = "user.bench"
VALUE = b"value of the bench"


def run(command, cwd):
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        subprocess.run(command, stdout=null, cwd=cwd, check=True)
        return time.perf_counter() - start


def clear(tree, paths):
    for path in paths:
        try:
            os.removexattr(os.path.join(tree, path), NAME, follow_symlinks=False)
        except OSError:
            pass


def main():
    tool, tree, rounds = os.path.abspath(sys.argv[1]), sys.argv[2], int(sys.argv[3])
    paths = sorted(os.path.relpath(os.path.join(directory, name), tree)
                   for directory, _, names in os.walk(os.path.join(tree, "files"))
                   for name in names)
    value = "0x" + VALUE.hex()
    programs = {
        "all cores": [tool, "set", NAME, "RAWT", value] + paths,
        "one thread": [tool, "set", "--threads", "1", NAME, "RAWT", value] + paths,
        "setfattr": ["setfattr", "-h", "-n", NAME, "-v", value] + paths,
    }
    for program, command in programs.items():
        clear(tree, paths)
        run(command, tree)
        for path in paths[:: max(1, len(paths) // 100)]:
            if os.getxattr(os.path.join(tree, path), NAME, follow_symlinks=False) != VALUE:
                sys.exit(f"{program} left another value on {path}")
    clear(tree, paths)
    load = os.getloadavg()[0]
    times = {(program, kind): [] for program in programs for kind in ("new", "replace")}
    names = list(programs)
    for round_ in range(rounds):
        for turn in range(len(names)):
            program = names[(round_ + turn) % len(names)]
            times[program, "new"].append(run(programs[program], tree))
            times[program, "replace"].append(run(programs[program], tree))
            clear(tree, paths)
    median = {key: statistics.median(values) for key, values in times.items()}
    print(f"{len(paths)} paths, {rounds} rounds, medians in ms; load {load:.2f} before, "
          f"{os.getloadavg()[0]:.2f} after")
    print("| set | all cores | one thread | setfattr | all cores / setfattr | "
          "one thread / setfattr | one thread / all cores |")
    print("|---" * 7 + "|")
    for kind in ("new", "replace"):
        many, one, peer = (median[p, kind] for p in names)
        print(f"| {kind} | {many * 1e3:.1f} | {one * 1e3:.1f} | {peer * 1e3:.1f} | "
              f"{many / peer:.2f} | {one / peer:.2f} | {one / many:.2f} |")


if __name__ == "__main__":
    main()
