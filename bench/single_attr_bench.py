"""Times `sorv_attr set`, `get` and `rm` of one typed attribute on many paths against setfattr and
getfattr with as many paths, and against the minimal program of the same system calls
(single_attr_loop.cpp), taking turns in the same run, set on one thread (--threads 1): each round
runs, for each program in an order that moves by one each round, a set that creates the attribute on
every file, a set that replaces it, a get and a rm, then the same set twice and rm by the kernel
name, which writes the bytes as setfattr does, with no look at what is there; that leaves the files
as they were. Before the rounds it checks that each program stored and removed the same bytes, and
counts the system calls per path of each with strace (those of a run with every path less those of a
run with one, over the paths between). OTHER, another build's sorv_attr, takes its turns too, as
"before".

Usage: single_attr_bench.py SORV_ATTR SINGLE_ATTR_LOOP TREE ROUNDS [OTHER]"""
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

NAME = "N"
KERNEL_NAME = "user.beos.N"
STORED = b"LONG\x01\x00\x00\x00"
RAW_VALUE = "0x" + STORED.hex()
OPERATIONS = ["set (new)", "set (replace)", "get", "rm", "set user.beos.N (new)",
              "set user.beos.N (replace)", "rm user.beos.N"]
# The operations that start where no file has the attribute.
NEW = {"set (new)", "set user.beos.N (new)"}


def tool_commands(tool, paths, one_thread=True):
    # set on one thread makes the minimal program's calls; set_threads_bench.py times all cores.
    set_ = [tool, "set"] + (["--threads", "1"] if one_thread else [])
    return {
        "set (new)": set_ + [NAME, "LONG", "1"] + paths,
        "set (replace)": set_ + [NAME, "LONG", "1"] + paths,
        "get": [tool, "get", NAME] + paths,
        "rm": [tool, "rm", NAME] + paths,
        "set user.beos.N (new)": set_ + [KERNEL_NAME, "RAWT", RAW_VALUE] + paths,
        "set user.beos.N (replace)": set_ + [KERNEL_NAME, "RAWT", RAW_VALUE] + paths,
        "rm user.beos.N": [tool, "rm", KERNEL_NAME] + paths,
    }


def commands(tool, loop, paths, other):
    """For each program, its command line of each operation."""
    set_peer = ["setfattr", "-h", "-n", KERNEL_NAME, "-v", RAW_VALUE] + paths
    rm_peer = ["setfattr", "-h", "-x", KERNEL_NAME] + paths
    every = {
        "sorv_attr": tool_commands(tool, paths),
        # The peer makes the same calls for a typed name and for its kernel name.
        "peer": {
            "set (new)": set_peer,
            "set (replace)": set_peer,
            "get": ["getfattr", "-h", "-n", KERNEL_NAME, "-e", "hex"] + paths,
            "rm": rm_peer,
            "set user.beos.N (new)": set_peer,
            "set user.beos.N (replace)": set_peer,
            "rm user.beos.N": rm_peer,
        },
        "minimal": {
            "set (new)": [loop, "set", NAME] + paths,
            "set (replace)": [loop, "set", NAME] + paths,
            "get": [loop, "get", NAME] + paths,
            "rm": [loop, "rm", NAME] + paths,
            "set user.beos.N (new)": [loop, "set-raw", NAME] + paths,
            "set user.beos.N (replace)": [loop, "set-raw", NAME] + paths,
            "rm user.beos.N": [loop, "rm-raw", NAME] + paths,
        },
    }
    if other:
        # An older build may have no --threads, and set on one thread.
        every["before"] = tool_commands(other, paths, one_thread=False)
    return every


PEER_NAMES = {"set (new)": "setfattr", "set (replace)": "setfattr", "get": "getfattr",
              "rm": "setfattr -x", "set user.beos.N (new)": "setfattr",
              "set user.beos.N (replace)": "setfattr", "rm user.beos.N": "setfattr -x"}


def run(command, cwd):
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        subprocess.run(command, stdout=null, cwd=cwd, check=True)
        return time.perf_counter() - start


def stored(tree, paths):
    values = set()
    for path in paths:
        try:
            values.add(os.getxattr(os.path.join(tree, path), KERNEL_NAME, follow_symlinks=False))
        except OSError:
            values.add(None)
    return values


def reset(tree, paths, present):
    """Makes the attribute be there on every file, or on none."""
    for path in paths:
        at = os.path.join(tree, path)
        if present:
            os.setxattr(at, KERNEL_NAME, STORED, follow_symlinks=False)
        else:
            try:
                os.removexattr(at, KERNEL_NAME, follow_symlinks=False)
            except OSError:
                pass


def system_calls(command, cwd):
    """The number of system calls that strace counts for the command and its children."""
    with tempfile.NamedTemporaryFile("r") as summary:
        with open(os.devnull, "wb") as null:
            subprocess.run(["strace", "-f", "-c", "-o", summary.name] + command, stdout=null,
                           cwd=cwd, check=True)
        for line in summary.read().splitlines():
            if line.strip().endswith("total"):
                return int(re.split(r"\s+", line.strip())[3])
    sys.exit("strace printed no total")


def main():
    tool, loop, tree, rounds = (os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]),
                                sys.argv[3], int(sys.argv[4]))
    other = os.path.abspath(sys.argv[5]) if len(sys.argv) > 5 else None
    paths = sorted(os.path.relpath(os.path.join(directory, name), tree)
                   for directory, _, names in os.walk(os.path.join(tree, "files"))
                   for name in names)
    every = commands(tool, loop, paths, other)
    programs = list(every)
    sample = paths[:: max(1, len(paths) // 100)]
    for program in programs:
        for operation in OPERATIONS:
            run(every[program][operation], tree)
            want = {None} if operation.startswith("rm") else {STORED}
            if stored(tree, sample) != want:
                sys.exit(f"{program} {operation} left {stored(tree, sample)}")
    print(f"{len(paths)} files; each program stores {STORED!r} and removes it")

    calls = {}
    one = commands(tool, loop, paths[:1], other)
    for program in programs:
        for operation in OPERATIONS:
            counts = []
            for command in (every[program][operation], one[program][operation]):
                # The attribute is there for every operation but the set that creates it.
                reset(tree, paths, operation not in NEW)
                counts.append(system_calls(command, tree))
            calls[program, operation] = (counts[0] - counts[1]) / (len(paths) - 1)
    reset(tree, paths, False)

    times = {(program, operation): [] for program in programs for operation in OPERATIONS}
    for round_ in range(rounds):
        for turn in range(len(programs)):
            program = programs[(round_ + turn) % len(programs)]
            for operation in OPERATIONS:
                times[program, operation].append(run(every[program][operation], tree))
    median = {key: statistics.median(values) for key, values in times.items()}
    print(f"{rounds} rounds, medians, ms per run of {len(paths)} paths; system calls per path")
    before = " before |" if other else ""
    print(f"| operation | sorv_attr |{before} peer | minimal | sorv_attr / peer | "
          f"sorv_attr / minimal | calls per path: sorv_attr,{' before,' if other else ''} peer, "
          "minimal |")
    print("|---" * (8 if other else 7) + "|")
    for operation in OPERATIONS:
        ours, peer, least = (median[p, operation] for p in ("sorv_attr", "peer", "minimal"))
        then = f" {median['before', operation] * 1e3:.1f} ({median['before', operation] / peer:.2f} " \
               "of the peer) |" if other else ""
        then_calls = f" {calls['before', operation]:.2f}," if other else ""
        print(f"| {operation} | {ours * 1e3:.1f} |{then} {PEER_NAMES[operation]} "
              f"{peer * 1e3:.1f} | {least * 1e3:.1f} | {ours / peer:.2f} | {ours / least:.2f} | "
              f"{calls['sorv_attr', operation]:.2f},{then_calls} {calls['peer', operation]:.2f}, "
              f"{calls['minimal', operation]:.2f} |")

if __name__ == "__main__":
    main()
