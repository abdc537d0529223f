"""The measurements of bench.sh; see there."""
import os
import platform
import re
import statistics
import subprocess
import sys
import time

work, command, bare, rounds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
here = os.path.dirname(os.path.abspath(__file__))


def make_tree(name, count, extra, sizes="mixed"):
    root = os.path.join(work, name)
    subprocess.run([sys.executable, os.path.join(here, "make_tree.py"), root, str(count), str(extra),
                    sizes], check=True)
    # Relative paths, as `find . -exec sorv_listattr {} +` run in the tree gives them.
    files = sorted(os.path.relpath(os.path.join(dp, f), root)
                   for dp, _, fs in os.walk(os.path.join(root, "files")) for f in fs)
    return root, files


def run(argv, root, prefix=()):
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(root, "share"), XDG_DATA_DIRS="/nonexistent")
    argv = [os.path.abspath(argv[0])] + argv[1:]
    return subprocess.run(list(prefix) + argv, env=env, cwd=root, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True, check=True)


def seconds(argv, root):
    start = time.perf_counter()
    run(argv, root)
    return time.perf_counter() - start


def alternate(a, b, root):
    times_a, times_b = [], []
    for _ in range(rounds):
        times_a.append(seconds(a, root))
        times_b.append(seconds(b, root))
    return statistics.median(times_a), statistics.median(times_b)


def syscalls(argv, root):
    out = run(argv, root, ["strace", "-c", "-f"]).stderr
    return int(re.search(r"^\s*100\.00\s+\S+\s+\S+\s+(\d+)", out, re.M).group(1))


def peak_kib(argv, root):
    out = run(argv, root, ["/usr/bin/time", "-f", "%M"]).stderr
    return int(out.strip().splitlines()[-1])


small_root, small = make_tree("small", 1000, 8)
large_root, large = make_tree("large", 10000, 8)
narrow_root, narrow = make_tree("narrow", 1000, 8, "small")
wide_root, wide = make_tree("wide", 1000, 89, "small")
attrs = 9

ours, floor = alternate([command] + large, [bare] + large, large_root)
rows = []
rows.append(("time, 10,000 files, median of %d" % rounds, "%.3f s" % ours, "%.3f s" % floor,
             "ratio %.2f" % (ours / floor)))
for label, root, files in (("1,000", small_root, small), ("10,000", large_root, large)):
    calls = syscalls([command] + files, root)
    floor_calls = syscalls([bare] + files, root)
    rows.append(("system calls, %s files" % label,
                 "%.2f per file, %.2f per attribute" % (calls / len(files), calls / (len(files) * attrs)),
                 "%.2f per file" % (floor_calls / len(files)), ""))
peaks = {}
for label, root, files in (("1,000", small_root, small), ("10,000", large_root, large)):
    peaks[label] = (peak_kib([command] + files, root), peak_kib([bare] + files, root))
    rows.append(("peak resident memory, %s files" % label, "%d KiB" % peaks[label][0],
                 "%d KiB" % peaks[label][1], ""))
argument_kib = (sum(len(f) + 1 + 8 for f in large) - sum(len(f) + 1 + 8 for f in small)) / 1024
rows.append(("memory growth, 1,000 to 10,000 files", "%.2fx" % (peaks["10,000"][0] / peaks["1,000"][0]),
             "%.2fx" % (peaks["10,000"][1] / peaks["1,000"][1]),
             "the arguments themselves add %d KiB" % argument_kib))
narrow_time, _ = alternate([command] + narrow, [command] + narrow, narrow_root)
wide_time, _ = alternate([command] + wide, [command] + wide, wide_root)
rows.append(("10x attributes per file (9 to 90, 8-byte values), 1,000 files",
             "%.3f s to %.3f s" % (narrow_time, wide_time),
             "", "%.1fx the time" % (wide_time / narrow_time)))

print("sorv_listattr benchmark, %s, %s, %d cores, %s" % (
    time.strftime("%Y-%m-%d"), platform.machine(), os.cpu_count(), platform.release()))
print("| measure | sorv_listattr | bare loop | |")
print("|---|---|---|---|")
for row in rows:
    print("| %s |" % " | ".join(row))
