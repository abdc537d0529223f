"""Times `sorv_attr find` with one thread and with every core on a dense tree and a sparse one,
against `sorv_attr list -R -l` on the same trees, the peers a user has without find
(`list -R --json -l | jq` and `getfattr -R -d -m - | grep`) and a minimal program of the same
calls (bare_find.cpp) and the same on every core (bare_find_threads.cpp, which takes whole
directories from one list and prints its matches at the end, with no window and no ordered
printing: its speed-up is what the kernel allows for these calls), once find, the minimal
programs and jq are shown to give the same paths; then counts the system calls per entry of the
tree with strace and the peak memory at a tenth of the dense tree and at all of it.
Usage: find_bench.py SORV_ATTR BARE_FIND BARE_FIND_THREADS DENSE SMALL SPARSE ROUNDS"""
import os
import re
import resource
import statistics
import subprocess
import sys
import tempfile
import time

QUERY = 'Pages >= 10 && Title ~ "report" && BEOS:TYPE == "text/*"'
# The same query for jq over the rows of list --json -l: the rows of a file gathered by path.
JQ = ('reduce inputs as $r ({}; .[$r.path][$r.name] = $r.value) | to_entries[] | '
      'select((.value.Pages // 0) >= 10 and ((.value.Title // "") | ascii_downcase | '
      'contains("report")) and ((.value["BEOS:TYPE"] // "") | startswith("text/"))) | .key')


def run(command, cwd):
    """The time the command took, and the processor time of it and its children."""
    with open(os.devnull, "wb") as null:
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        subprocess.run(command, stdout=null, cwd=cwd, check=True)
        took = time.perf_counter() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        return took, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def output(command, cwd):
    return subprocess.run(command, stdout=subprocess.PIPE, cwd=cwd, check=True).stdout


def entries(tree):
    count = 1
    for _, dirs, files in os.walk(os.path.join(tree, "files")):
        count += len(dirs) + len(files)
    return count


def calls(command, cwd):
    with tempfile.NamedTemporaryFile("r") as log:
        with open(os.devnull, "wb") as null:
            subprocess.run(["strace", "-f", "-c", "-o", log.name] + command, stdout=null,
                           cwd=cwd, check=True)
        total = re.search(r"^100\.00\s+\S+\s+\S+\s+(\d+)", log.read(), re.M)
        return int(total.group(1))


def peak_kib(command, cwd):
    result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, cwd=cwd, check=True)
    return int(result.stderr.split()[-1])


def main():
    tool, bare = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    bare_threads = os.path.abspath(sys.argv[3])
    dense, small, sparse, rounds = sys.argv[4], sys.argv[5], sys.argv[6], int(sys.argv[7])
    cores = os.cpu_count() or 1
    shell = lambda text: ["sh", "-c", text]  # noqa: E731
    commands = {
        "find, 1 thread": [tool, "find", "--threads", "1", QUERY, "files"],
        f"find, {cores} threads": [tool, "find", QUERY, "files"],
        "list -R -l, 1 thread": [tool, "list", "-R", "-l", "--threads", "1", "files"],
        f"list -R -l, {cores} threads": [tool, "list", "-R", "-l", "files"],
        "minimal program": [bare, "files"],
        "minimal program, 1 thread": [bare_threads, "1", "files"],
        f"minimal program, {cores} threads": [bare_threads, str(cores), "files"],
    }
    peers = {
        "list -R --json -l | jq": shell(f"'{tool}' list -R --json -l files | jq -r -n '{JQ}'"),
        "getfattr -R -d -m - | grep": shell("getfattr -R -d -m - files | grep -i report; true"),
    }
    found = output(commands["find, 1 thread"], dense)
    if output(commands[f"find, {cores} threads"], dense) != found:
        sys.exit("find gives other paths on more threads")
    for name in ("minimal program", f"minimal program, {cores} threads"):
        if output(commands[name], dense) != found:
            sys.exit(f"the {name} gives other paths")
    if output(peers["list -R --json -l | jq"], dense) != found:
        sys.exit("jq gives other paths")
    paths = found.count(b"\n")
    print(f"find, the minimal programs and jq give the same {paths} paths")
    print(f"cores: {cores}, rounds: {rounds}")
    medians = {}
    for tree, label in ((dense, "dense"), (sparse, "sparse")):
        timed = dict(commands, **(peers if tree == dense else {}))
        times = {name: [] for name in timed}
        processor = {name: [] for name in timed}
        loads = [os.getloadavg()[0]]
        for _ in range(rounds):
            for name, command in timed.items():
                took, used = run(command, tree)
                times[name].append(took)
                processor[name].append(used)
            loads.append(os.getloadavg()[0])
        count = entries(tree)
        # The machine may be shared: the load beside the figures, and the processor time, which
        # other programs change less than the time taken.
        print(f"\n{label} tree, {count} entries, load {min(loads):.1f} to {max(loads):.1f}:")
        for name, values in times.items():
            medians[label, name] = statistics.median(values)
            print(f"  {name:34} median {medians[label, name]:.3f} s, processor "
                  f"{statistics.median(processor[name]):.3f} s  "
                  f"({', '.join(f'{v:.2f}' for v in values)})")
        for name in ("find, 1 thread", "list -R -l, 1 thread", "minimal program"):
            print(f"  system calls per entry, {name}: {calls(timed[name], tree) / count:.3f}")
        one = medians[label, "find, 1 thread"]
        print(f"  find / list -R -l, 1 thread: {one / medians[label, 'list -R -l, 1 thread']:.3f}")
        print(f"  find / minimal program, 1 thread: {one / medians[label, 'minimal program']:.3f}")
        speedup = one / medians[label, f"find, {cores} threads"]
        list_speedup = (medians[label, "list -R -l, 1 thread"] /
                        medians[label, f"list -R -l, {cores} threads"])
        bare_speedup = (medians[label, "minimal program, 1 thread"] /
                        medians[label, f"minimal program, {cores} threads"])
        print(f"  speed-up on {cores} threads: find {speedup:.2f}x, list -R -l "
              f"{list_speedup:.2f}x, ratio {speedup / list_speedup:.2f}; minimal program "
              f"{bare_speedup:.2f}x, ratio {speedup / bare_speedup:.2f}")
        if tree == dense:
            for name in peers:
                print(f"  find, 1 thread / {name}: {one / medians[label, name]:.3f}")
    one_thread = commands["find, 1 thread"]
    print(f"\npeak memory, find, 1 thread: {peak_kib(one_thread, small)} KiB at "
          f"{entries(small)} entries, {peak_kib(one_thread, dense)} KiB at {entries(dense)}")


if __name__ == "__main__":
    main()
