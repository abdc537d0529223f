"""The measurements of bench.sh; see there.

Usage: bench.py WORK SORV_LISTATTR BARE_LOOP ROUNDS

The first table is of one thread (SORV_LISTATTR_THREADS=1); the second of many paths on many
threads, against the minimal lister on as many threads (BARE_THREADS), which lists ahead into
the same window and prints in the same order.
"""
import os
import platform
import re
import resource
import statistics
import subprocess
import sys
import time

work, command, bare, rounds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
here = os.path.dirname(os.path.abspath(__file__))
getfattr = ["getfattr", "-d", "-m", "-"]


def make_tree(name, count, extra, sizes="mixed"):
    root = os.path.join(work, name)
    subprocess.run([sys.executable, os.path.join(here, "make_tree.py"), root, str(count), str(extra),
                    sizes], check=True)
    # Relative paths in the order that `find . -exec sorv_listattr {} +` run in the tree gives.
    files = sorted(os.path.relpath(os.path.join(dp, f), root)
                   for dp, _, fs in os.walk(os.path.join(root, "files")) for f in fs)
    return root, files


def environment(root, threads=1):
    return dict(os.environ, XDG_DATA_HOME=os.path.join(root, "share"), XDG_DATA_DIRS="/nonexistent",
                SORV_LISTATTR_THREADS=str(threads), BARE_THREADS=str(threads))


def big_stack():
    # Room for 100,000 arguments: the kernel takes up to a quarter of the stack limit for them.
    resource.setrlimit(resource.RLIMIT_STACK, (64 << 20, resource.RLIM_INFINITY))


def run(argv, root, prefix=(), stdout=subprocess.DEVNULL, threads=1):
    argv = [argv[0] if argv[0] in ("getfattr",) else os.path.abspath(argv[0])] + argv[1:]
    return subprocess.run(list(prefix) + argv, env=environment(root, threads), cwd=root,
                          stdout=stdout,
                          stderr=subprocess.PIPE, preexec_fn=big_stack, check=True)


def seconds(argv, root, threads=1, prefix=()):
    start = time.perf_counter()
    run(argv, root, prefix, threads=threads)
    return time.perf_counter() - start


def alternate(commands):
    """The median time of each (argv, root[, threads[, prefix]]), taking turns in each round."""
    times = [[] for _ in commands]
    for _ in range(rounds):
        for i, command_line in enumerate(commands):
            times[i].append(seconds(*command_line))
    return [statistics.median(t) for t in times]


def syscalls(argv, root):
    # strace -c leaves out the calls that it cannot name (getxattrat and listxattrat in
    # strace 6.1), so every call of the trace is counted.
    trace = os.path.join(work, "trace")
    run(argv, root, ["strace", "-f", "-qq", "-o", trace])
    with open(trace) as lines:
        return sum(1 for line in lines if not line.startswith(("+++", "---")))


def peak_kib(argv, root, threads=1):
    out = run(argv, root, ["/usr/bin/time", "-f", "%M"], threads=threads).stderr.decode()
    return int(out.strip().splitlines()[-1])


def argument_bytes(files):
    return sum(len(f) + 1 + 8 for f in files)


huge_root, huge = make_tree("huge", 100000, 8)
large, small = huge[:10000], huge[:1000]
narrow_root, narrow = make_tree("narrow", 1000, 8, "small")
wide_root, wide = make_tree("wide", 1000, 89, "small")
attrs = 9

ours_out = run([command] + large, huge_root, stdout=subprocess.PIPE).stdout
bare_out = run([bare] + large, huge_root, stdout=subprocess.PIPE).stdout
if ours_out != bare_out:
    sys.exit("the minimal lister does not print what sorv_listattr prints")

ours, floor, peer = alternate([([command] + large, huge_root), ([bare] + large, huge_root),
                               (getfattr + large, huge_root)])
rows = [("time, 10,000 files, median of %d" % rounds, "%.3f s" % ours, "%.3f s" % floor,
         "%.3f s" % peer, "%.3f of getfattr, %.3f of the minimal lister" % (ours / peer, ours / floor))]
for label, files in (("1,000", small), ("10,000", large)):
    calls = [syscalls(argv + files, huge_root) for argv in ([command], [bare], getfattr)]
    rows.append(("system calls, %s files" % label,
                 "%.2f per file" % (calls[0] / len(files)), "%.2f per file" % (calls[1] / len(files)),
                 "%.2f per file" % (calls[2] / len(files)),
                 "%.2f per file beyond one per attribute" % (calls[0] / len(files) - attrs)))
peaks = {}
for label, files in (("1,000", small), ("10,000", large), ("100,000", huge)):
    peaks[label] = [peak_kib(argv + files, huge_root) for argv in ([command], [bare], getfattr)]
    rows.append(("peak resident memory, %s paths" % label,
                 "%d KiB" % peaks[label][0], "%d KiB" % peaks[label][1], "%d KiB" % peaks[label][2], ""))
growth = peaks["100,000"][0] - peaks["1,000"][0]
arguments = (argument_bytes(huge) - argument_bytes(small)) / 1024
rows.append(("memory growth, 1,000 to 100,000 paths", "%d KiB" % growth,
             "%d KiB" % (peaks["100,000"][1] - peaks["1,000"][1]),
             "%d KiB" % (peaks["100,000"][2] - peaks["1,000"][2]),
             "the arguments add %d KiB; growth is %.2f of that" % (arguments, growth / arguments)))
narrow_time, wide_time = alternate([([command] + narrow, narrow_root), ([command] + wide, wide_root)])
rows.append(("10x attributes per file (9 to 90, 8-byte values), 1,000 files",
             "%.3f s to %.3f s" % (narrow_time, wide_time), "", "", "%.2fx the time" % (wide_time / narrow_time)))

print("sorv_listattr benchmark, %s, %s, %d cores, Linux %s" % (
    time.strftime("%Y-%m-%d"), platform.machine(), os.cpu_count(), platform.release()))
print("| measure | sorv_listattr | minimal lister | getfattr -d -m - | |")
print("|---|---|---|---|---|")
for row in rows:
    print("| %s |" % " | ".join(row))

# Many paths on many threads: each program's speed-up over its own single thread, in one run.
cores = len(os.sched_getaffinity(0))
counts = sorted({1, 2, min(8, cores), cores})
ours_many = run([command] + huge, huge_root, stdout=subprocess.PIPE, threads=cores).stdout
bare_many = run([bare] + huge, huge_root, stdout=subprocess.PIPE, threads=cores).stdout
ours_one = run([command] + huge, huge_root, stdout=subprocess.PIPE).stdout
if ours_many != ours_one or bare_many != ours_one:
    sys.exit("the threads do not print what one thread prints")
lines = [([command] + huge, huge_root, t) for t in counts] + \
        [([bare] + huge, huge_root, t) for t in counts] + [(getfattr + huge, huge_root)]
two_cores = ["taskset", "-c", ",".join(str(c) for c in sorted(os.sched_getaffinity(0))[:2])]
if cores >= 2:
    lines += [([command] + huge, huge_root, 2, two_cores), ([command] + huge, huge_root, 1, two_cores),
              ([bare] + huge, huge_root, 2, two_cores), ([bare] + huge, huge_root, 1, two_cores)]
times = alternate(lines)
ours_times = dict(zip(counts, times[:len(counts)]))
bare_times = dict(zip(counts, times[len(counts):2 * len(counts)]))
peer_time = times[2 * len(counts)]
print()
print("| 100,000 paths, median of %d | sorv_listattr | minimal lister | sorv_listattr speed-up "
      "/ the minimal lister's | of getfattr (%.3f s) |" % (rounds, peer_time))
print("|---|---|---|---|---|")
for t in counts:
    ours_up, bare_up = ours_times[1] / ours_times[t], bare_times[1] / bare_times[t]
    print("| %d thread%s | %.3f s, %.2fx | %.3f s, %.2fx | %.2f | %.3f |" % (
        t, "" if t == 1 else "s", ours_times[t], ours_up, bare_times[t], bare_up, ours_up / bare_up,
        ours_times[t] / peer_time))
if cores >= 2:
    o2, o1, b2, b1 = times[2 * len(counts) + 1:]
    print("| 2 threads on 2 cores (taskset) | %.3f s, %.2fx | %.3f s, %.2fx | %.2f | %.3f |" % (
        o2, o1 / o2, b2, b1 / b2, (o1 / o2) / (b1 / b2), o2 / peer_time))
peaks_many = [peak_kib([command] + files, huge_root, cores) for files in (large, huge)]
print("| peak memory on %d threads, 10,000 and 100,000 paths | %d KiB and %d KiB | | | "
      "one thread: %d KiB and %d KiB |" % (cores, peaks_many[0], peaks_many[1],
                                          peaks["10,000"][0], peaks["100,000"][0]))
