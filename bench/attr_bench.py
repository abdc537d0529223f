"""Times `sorv_attr list -R -l` against `getfattr -R -d -m -` and against the minimal lister of the
walk (bare_walk.cpp) on a dense tree and a sparse one, with one thread, with every core and with two
cores, taking turns (each round starts with another program), once the minimal lister is shown to
print the same bytes; and measures the peak memory on dense trees of 10,000 and 100,000 files.
Usage: attr_bench.py SORV_ATTR BARE_WALK DENSE DENSE_10K SPARSE ROUNDS"""
import os
import statistics
import subprocess
import sys
import time

# Peak resident memory of the walk before it was handed out in batches, in KiB, at 10,000 and
# 100,000 dense files: the target is at most 2 MiB above.
BEFORE = {"1": (3712, 3712), "many": (4212, 4736)}


def run(command, cwd, env, prefix=()):
    """Runs the command with its output thrown away; gives its time and its user time."""
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        child = subprocess.Popen(list(prefix) + command, stdout=null, stderr=subprocess.PIPE,
                                 cwd=cwd, env=env)
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - start
        errors = child.stderr.read()
        child.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{command} ended with {status}: {errors.decode(errors='replace')}")
    return elapsed, usage.ru_utime


def output(command, cwd, env):
    return subprocess.run(command, stdout=subprocess.PIPE, cwd=cwd, env=env, check=True).stdout


def peak_memory(command, cwd, env):
    """The peak resident memory in KiB as /usr/bin/time measures it: the rusage of a child
    forked from Python would count Python's own pages too."""
    result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, cwd=cwd, env=env, check=True)
    return int(result.stderr.decode().split()[-1])


def count_files(tree):
    return sum(len(files) for _, _, files in os.walk(os.path.join(tree, "files")))


def main():
    tool, bare, dense, dense_small, sparse = (os.path.abspath(a) for a in sys.argv[1:6])
    rounds = int(sys.argv[6])
    cores = len(os.sched_getaffinity(0))
    share = os.path.join(dense, "share")
    env = dict(os.environ, XDG_DATA_HOME=share, XDG_DATA_DIRS="/nonexistent")

    def bare_env(threads):
        return dict(env, BARE_THREADS=str(threads))

    two = ["taskset", "-c", "0,1"]
    # Each: (name, command, environment, prefix).
    commands = []
    for tree in ("dense", "sparse"):
        root = dense if tree == "dense" else sparse
        for threads in ("1", str(cores), "2"):
            prefix = two if threads == "2" else ()
            commands.append((tree, "sorv_attr", threads,
                             [tool, "list", "-R", "-l", "--threads", threads, "files"], env, prefix, root))
            commands.append((tree, "minimal", threads, [bare, "files"], bare_env(threads), prefix,
                             root))
        commands.append((tree, "getfattr", "1", ["getfattr", "-R", "-d", "-m", "-", "files"], env, (),
                         root))

    for tree, root in (("dense", dense), ("sparse", sparse)):
        expected = output([tool, "list", "-R", "-l", "--threads", "1", "files"], root, env)
        for threads in ("1", str(cores)):
            if output([tool, "list", "-R", "-l", "--threads", threads, "files"], root, env) != expected:
                sys.exit(f"sorv_attr on {threads} threads prints other bytes on the {tree} tree")
            if output([bare, "files"], root, bare_env(threads)) != expected:
                sys.exit(f"the minimal lister on {threads} threads prints other bytes on the {tree} tree")
    print("the minimal lister prints the bytes of sorv_attr on both trees, on 1 and "
          f"{cores} threads")

    times = {c[:3]: [] for c in commands}
    user = {c[:3]: [] for c in commands}
    # One tree at a time, so that the other's files do not take its place in the caches between
    # two runs; within a round the programs take turns, the first one another each round.
    for tree in ("dense", "sparse"):
        turns = [c for c in commands if c[0] == tree]
        for command in turns:  # warm the caches
            run(command[3], command[6], command[4], command[5])
        for round_number in range(rounds):
            shift = round_number % len(turns)
            for command in turns[shift:] + turns[:shift]:
                elapsed, user_time = run(command[3], command[6], command[4], command[5])
                times[command[:3]].append(elapsed)
                user[command[:3]].append(user_time)
    median = {key: statistics.median(values) for key, values in times.items()}
    user_median = {key: statistics.median(values) for key, values in user.items()}
    files = {"dense": count_files(dense), "sparse": count_files(sparse)}

    print(f"cores: {cores}, rounds: {rounds}, dense: {files['dense']} files, sparse: "
          f"{files['sparse']} files")
    for key, values in times.items():
        tree, name, threads = key
        print(f"{tree:6} {name:9} {threads:>2} threads  median {median[key]:.3f} s  user "
              f"{user_median[key]:.3f} s  ({', '.join(f'{v:.2f}' for v in values)})")

    ok = True

    def check(text, met):
        nonlocal ok
        ok = ok and met
        print(f"{text}  {'met' if met else 'NOT met'}")

    many = str(cores)
    for tree, limit in (("dense", 0.6), ("sparse", 0.9)):
        getfattr = median[tree, "getfattr", "1"]
        one = median[tree, "sorv_attr", "1"] / getfattr
        bare_one = median[tree, "minimal", "1"] / getfattr
        check(f"{tree}: --threads 1 / getfattr {one:.3f} (minimal lister {bare_one:.3f}), "
              f"target <= {limit}", one <= limit)
    for tree in ("dense", "sparse"):
        speedup = median[tree, "sorv_attr", "1"] / median[tree, "sorv_attr", many]
        bare_speedup = median[tree, "minimal", "1"] / median[tree, "minimal", many]
        if tree == "dense":
            wanted = 0.85 * bare_speedup
            text = f"0.85 of the minimal lister's, {wanted:.2f}"
            if cores >= 15:
                wanted = max(wanted, 7.0)
                text += ", and 7"
        else:
            wanted = 0.6 * min(cores, 8)
            text = f"0.6 x min(cores, 8) = {wanted:.2f}"
        check(f"{tree}: {cores} threads {speedup:.2f} times faster than 1 (minimal lister "
              f"{bare_speedup:.2f}), target >= {text}", speedup >= wanted)
        two_speedup = median[tree, "sorv_attr", "1"] / median[tree, "sorv_attr", "2"]
        bare_two = median[tree, "minimal", "1"] / median[tree, "minimal", "2"]
        print(f"{tree}: 2 cores (taskset -c 0,1) {two_speedup:.2f} times faster than 1 "
              f"(minimal lister {bare_two:.2f})")
    for tree in ("dense", "sparse"):
        for threads in ("1", many):
            ours = user_median[tree, "sorv_attr", threads] / files[tree] * 1e6
            theirs = user_median[tree, "minimal", threads] / files[tree] * 1e6
            check(f"{tree}: user time per file on {threads} threads {ours:.2f} us (minimal lister "
                  f"{theirs:.2f} us), {ours / theirs:.2f} of it, target <= 1.2",
                  ours <= 1.2 * theirs)

    for threads, label in (("1", "1"), (many, "many")):
        peaks = []
        for tree in (dense_small, dense):
            command = [tool, "list", "-R", "-l", "--threads", threads, "files"]
            peaks.append(max(peak_memory(command, tree, env) for _ in range(3)))
        bare_peaks = [max(peak_memory([bare, "files"], tree, bare_env(threads)) for _ in range(3))
                      for tree in (dense_small, dense)]
        limits = [before + 2048 for before in BEFORE[label]]
        check(f"peak memory on {threads} threads: {peaks[0]} KiB at 10,000 dense files, "
              f"{peaks[1]} KiB at 100,000 (minimal lister {bare_peaks[0]} and {bare_peaks[1]}), "
              f"target <= {limits[0]} and {limits[1]}, flat",
              peaks[0] <= limits[0] and peaks[1] <= limits[1] and peaks[1] - peaks[0] <= 512)
    print("targets met" if ok else "targets NOT met")


if __name__ == "__main__":
    main()
