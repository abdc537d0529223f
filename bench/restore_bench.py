"""Times `sorv_attr restore` of a dump of a whole tree against `setfattr --restore` of the same
dump and against the minimal program of the same system calls (restore_loop.cpp), taking turns
in the same run (the order moves by one each round), each on one thread, and `sorv_attr
restore` on all cores too. The dump is the one that `getfattr -R -d -m - -e hex` writes of the
tree, so every restore writes back the values that are there. Before the rounds it checks that each program writes back the exact bytes, on
one file in a hundred whose attributes it removes first, and counts the system calls per file of
each with strace -f on the dump's first 1,000 files (those of 1,000 files less those of one, over
999). OTHER, another build's sorv_attr, takes its turns too, as "before".

Usage: restore_bench.py SORV_ATTR RESTORE_LOOP TREE ROUNDS [OTHER]"""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def run(command, cwd):
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        subprocess.run(command, stdout=null, cwd=cwd, check=True)
        return time.perf_counter() - start


def system_calls(command, cwd):
    """The number of system calls of the command and its threads, one line each in strace's
    trace (its -c summary leaves out those that it has no name for, such as setxattrat in strace
    6.1)."""
    with tempfile.NamedTemporaryFile("r") as trace:
        with open(os.devnull, "wb") as null:
            subprocess.run(["strace", "-f", "-qq", "-o", trace.name] + command, stdout=null, cwd=cwd,
                           check=True)
        # A call during which another thread makes one is two lines, the second "<... resumed>".
        return sum(1 for line in trace if "resumed>" not in line)


def attrs(path):
    return {name: os.getxattr(path, name, follow_symlinks=False)
            for name in os.listxattr(path, follow_symlinks=False)}


def main():
    tool, loop, tree, rounds = (os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]),
                                sys.argv[3], int(sys.argv[4]))
    other = os.path.abspath(sys.argv[5]) if len(sys.argv) > 5 else None
    cores = len(os.sched_getaffinity(0))
    dump = os.path.join(tree, "dump")
    with open(dump, "wb") as out:
        subprocess.run(["getfattr", "-R", "-d", "-m", "-", "-e", "hex", "files"], stdout=out,
                       cwd=tree, check=True)
    blocks = open(dump, "rb").read().split(b"\n\n")
    files = [block.split(b"\n", 1)[0][len(b"# file: "):].decode() for block in blocks
             if block.startswith(b"# file: ")]
    # The first 1,000 files' blocks, and the first one's alone, to count system calls with.
    for count in (1000, 1):
        with open(os.path.join(tree, f"dump.{count}"), "wb") as out:
            out.write(b"\n\n".join(blocks[:count]) + b"\n\n")

    def commands(source):
        every = {
            "sorv_attr": [tool, "restore", "--threads", "1", source],
            f"sorv_attr, {cores} threads": [tool, "restore", source],
            "setfattr": ["setfattr", "--restore=" + source],
            "minimal": [loop, source],
        }
        if other:
            every["before"] = [other, "restore", source]
        return every

    every = commands(dump)
    programs = list(every)
    sample = files[::100]
    want = {path: attrs(os.path.join(tree, path)) for path in sample}
    for program in programs:
        for path in sample:
            for name in want[path]:
                os.removexattr(os.path.join(tree, path), name, follow_symlinks=False)
        run(every[program], tree)
        for path in sample:
            if attrs(os.path.join(tree, path)) != want[path]:
                sys.exit(f"{program} restored other attributes on {path}")
    print(f"{len(files)} files, {sum(len(v) for v in want.values()) / len(sample):.0f} "
          f"attributes each, dump of {os.path.getsize(dump) / 1e6:.0f} MB; each program "
          "writes back the same bytes")

    calls = {}
    many, one = commands(os.path.join(tree, "dump.1000")), commands(os.path.join(tree, "dump.1"))
    for program in programs:
        calls[program] = (system_calls(many[program], tree) -
                          system_calls(one[program], tree)) / 999

    load = os.getloadavg()[0]
    times = {program: [] for program in programs}
    for round_ in range(rounds):
        for turn in range(len(programs)):
            program = programs[(round_ + turn) % len(programs)]
            times[program].append(run(every[program], tree))
    median = {program: statistics.median(values) for program, values in times.items()}
    print(f"{rounds} rounds, medians, one thread but for sorv_attr on {cores}; load average "
          f"{load:.1f} before the rounds, {os.getloadavg()[0]:.1f} after")
    print("| program | time | of setfattr --restore | of the minimal program | "
          "system calls per file |")
    print("|---|---|---|---|---|")
    for program in programs:
        print(f"| {program} | {median[program]:.3f} s | {median[program] / median['setfattr']:.3f} "
              f"| {median[program] / median['minimal']:.3f} | {calls[program]:.2f} |")


if __name__ == "__main__":
    main()
