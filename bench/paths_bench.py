"""The measurements of paths_bench.sh; see there.

Usage: paths_bench.py WORK SORV_LISTATTR SORV_ATTR ROUNDS

WORK holds the tree of make_tree.py. Each round runs, in turns that start with another program
each round: sorv_listattr with every path on as many threads as there are cores, as many
sorv_listattr processes of one thread each as there are cores on consecutive slices of the paths,
started together and timed until the last one ends, and `sorv_attr list` with every path. The
ratios are those of each round, and their medians; the processor time (user and system, of all
processes) shows what a busy machine hides in the times.
"""
import os
import resource
import statistics
import subprocess
import sys
import time

work, listattr, attr = (os.path.abspath(a) for a in sys.argv[1:4])
rounds = int(sys.argv[4])
cores = len(os.sched_getaffinity(0))
files = sorted(os.path.relpath(os.path.join(dp, f), work)
               for dp, _, fs in os.walk(os.path.join(work, "files")) for f in fs)
slices = [files[i * len(files) // cores:(i + 1) * len(files) // cores] for i in range(cores)]
env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "share"), XDG_DATA_DIRS="/nonexistent")
env.pop("SORV_LISTATTR_THREADS", None)
one_thread = dict(env, SORV_LISTATTR_THREADS="1")


def big_stack():
    # Room for 100,000 arguments: the kernel takes up to a quarter of the stack limit for them.
    resource.setrlimit(resource.RLIMIT_STACK, (64 << 20, resource.RLIM_INFINITY))


def start(argv, environment, out=subprocess.DEVNULL):
    return subprocess.Popen(argv, cwd=work, env=environment, stdout=out,
                            stderr=subprocess.DEVNULL, preexec_fn=big_stack)


def timed(children_of):
    """The time from the start of the first child to the end of the last, and the processor time
    (user and system) of them all."""
    begin = time.perf_counter()
    children = children_of()
    cpu = 0.0
    for child in children:
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
        if child.returncode != 0:
            sys.exit(f"{child.args[0]} ended with {child.returncode}")
        cpu += usage.ru_utime + usage.ru_stime
    return time.perf_counter() - begin, cpu


programs = {
    "threads": lambda: [start([listattr] + files, env)],
    "slices": lambda: [start([listattr] + part, one_thread) for part in slices],
    "sorv_attr list": lambda: [start([attr, "list"] + files, env)],
}

# The slices print together what the threads print.
whole = start([listattr] + files, env, subprocess.PIPE)
parts = [start([listattr] + part, one_thread, subprocess.PIPE) for part in slices]
expected = whole.communicate()[0]
if b"".join(part.communicate()[0] for part in parts) != expected:
    sys.exit("the slices do not print what the threads print")

for name in programs:  # warm the caches
    timed(programs[name])
times = {name: [] for name in programs}
cpu = {name: [] for name in programs}
names = list(programs)
for round_number in range(rounds):
    shift = round_number % len(names)
    for name in names[shift:] + names[:shift]:
        elapsed, used = timed(programs[name])
        times[name].append(elapsed)
        cpu[name].append(used)

trace = os.path.join(work, "futex.trace")
if subprocess.run(["strace", "-f", "-qq", "-e", "trace=futex", "-o", trace, listattr] + files,
                  cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                  preexec_fn=big_stack).returncode != 0:
    sys.exit("sorv_listattr failed under strace")
with open(trace) as lines:
    futexes = sum(1 for line in lines if "futex(" in line)

print(f"{len(files)} paths, {cores} cores, {rounds} rounds")
for name in names:
    print(f"{name:15} median {statistics.median(times[name]):.3f} s, processor time "
          f"{statistics.median(cpu[name]):.3f} s  ({', '.join(f'{t:.3f}' for t in times[name])})")
of_slices = [s / t for s, t in zip(times["slices"], times["threads"])]
of_attr = [t / a for t, a in zip(times["threads"], times["sorv_attr list"])]
print(f"threads against {cores} slices: {statistics.median(of_slices):.3f} of their speed "
      f"(rounds {', '.join(f'{r:.2f}' for r in of_slices)}), target >= 0.85")
print(f"threads' time / sorv_attr list's: {statistics.median(of_attr):.3f} "
      f"(rounds {', '.join(f'{r:.2f}' for r in of_attr)}), target <= 1")
of_attr_cpu = [t / a for t, a in zip(cpu["threads"], cpu["sorv_attr list"])]
print(f"threads' processor time / sorv_attr list's: {statistics.median(of_attr_cpu):.3f} "
      f"(rounds {', '.join(f'{r:.2f}' for r in of_attr_cpu)})")
print(f"futex calls of the threads: {futexes}")
