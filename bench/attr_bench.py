"""Times `sorv_attr list -R -l` with one thread and with every core against
`getfattr -R -d -m -` on the same tree, alternating, and measures peak memory on a tree ten times
smaller. Usage: attr_bench.py SORV_ATTR BIG_TREE SMALL_TREE ROUNDS"""
import os
import statistics
import subprocess
import sys
import time


def run(command, env=None):
    """Runs the command with its output thrown away; gives its time and its rusage."""
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        child = subprocess.Popen(command, stdout=null, stderr=subprocess.PIPE, env=env)
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - start
        errors = child.stderr.read()
        child.stderr.close()
        child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"{command[0]} ended with {child.returncode}: {errors.decode(errors='replace')}")
    return elapsed, usage


def peak_memory(command, env):
    """The peak resident memory of the command in KiB, as /usr/bin/time measures it: the
    rusage of a child forked from Python would count Python's own pages too."""
    with open(os.devnull, "wb") as null:
        result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdout=null,
                                stderr=subprocess.PIPE, env=env, check=True)
    return int(result.stderr.decode().split()[-1])


def main():
    tool, big, small, rounds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    cores = os.cpu_count() or 1
    env = dict(os.environ, XDG_DATA_HOME=f"{big}/share")
    commands = {
        "getfattr -R -d -m -": ["getfattr", "-R", "-d", "-m", "-", f"{big}/files"],
        "sorv_attr --threads 1": [tool, "list", "-R", "-l", "--threads", "1", f"{big}/files"],
        f"sorv_attr ({cores} threads)": [tool, "list", "-R", "-l", f"{big}/files"],
    }
    for command in commands.values():  # warm the caches
        run(command, env)
    times = {name: [] for name in commands}
    for _ in range(rounds):
        for name, command in commands.items():
            times[name].append(run(command, env)[0])
    medians = {name: statistics.median(values) for name, values in times.items()}
    getfattr, one, many = (medians[name] for name in commands)
    print(f"cores: {cores}, rounds: {rounds}")
    for name, values in times.items():
        print(f"{name:28} median {medians[name]:.3f} s  ({', '.join(f'{v:.2f}' for v in values)})")
    wanted_speedup = 0.6 * min(cores, 8)
    print(f"--threads 1 / getfattr: {one / getfattr:.3f} (target <= 0.6)")
    print(f"speedup of {cores} threads over 1: {one / many:.2f} (target >= {wanted_speedup:.2f})")
    print(f"{cores} threads / getfattr: {many / getfattr:.3f}")

    memory = {}
    for tree in (small, big):
        for threads in ("1", str(cores)):
            command = [tool, "list", "-R", "-l", "--threads", threads, f"{tree}/files"]
            peaks = [peak_memory(command, env) for _ in range(3)]
            memory[tree, threads] = max(peaks)
    for threads in ("1", str(cores)):
        grown = memory[big, threads] - memory[small, threads]
        print(f"peak memory, {threads} threads: {memory[small, threads]} KiB at 10,000 files, "
              f"{memory[big, threads]} KiB at 100,000 (+{grown} KiB, target <= +10240 KiB)")
    ok = (one / getfattr <= 0.6 and one / many >= wanted_speedup and
          all(memory[big, t] - memory[small, t] <= 10240 for t in ("1", str(cores))))
    print("targets met" if ok else "targets NOT met")


if __name__ == "__main__":
    main()
