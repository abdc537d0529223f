"""Times the user time of `sorv_attr list -R -l --threads 1` against the minimal lister of the
walk (bare_walk.cpp) on one tree, the programs taking turns (each round starts with another),
once both are shown to print the same bytes; an OTHER build of sorv_attr takes its turns too
and must print the same bytes. Prints the median user time per file of each and its ratio to
the minimal lister's. Usage: value_text_bench.py SORV_ATTR BARE_WALK TREE ROUNDS [OTHER]"""
import os
import statistics
import subprocess
import sys

LIMIT = 1.3


def user_time(command, cwd, env):
    with open(os.devnull, "wb") as null:
        child = subprocess.Popen(command, stdout=null, cwd=cwd, env=env)
        _, status, usage = os.wait4(child.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{command} ended with {status}")
    return usage.ru_utime


def main():
    tool, bare, tree = (os.path.abspath(a) for a in sys.argv[1:4])
    rounds = int(sys.argv[4])
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(tree, "share"),
               XDG_DATA_DIRS="/nonexistent", BARE_THREADS="1", TZ="UTC")
    programs = {"sorv_attr": [tool, "list", "-R", "-l", "--threads", "1", "files"],
                "minimal": [bare, "files"]}
    if len(sys.argv) > 5:
        programs["other"] = [os.path.abspath(sys.argv[5])] + programs["sorv_attr"][1:]
    outputs = {name: subprocess.run(command, stdout=subprocess.PIPE, cwd=tree, env=env,
                                    check=True).stdout for name, command in programs.items()}
    for name, out in outputs.items():
        if out != outputs["sorv_attr"]:
            sys.exit(f"{name} prints other bytes than sorv_attr")
    print(f"{', '.join(programs)} print the same bytes ({len(outputs['sorv_attr'])} bytes)")
    files = sum(len(names) for _, _, names in os.walk(os.path.join(tree, "files")))
    names = list(programs)
    times = {name: [] for name in names}
    for name in names:  # warm the caches
        user_time(programs[name], tree, env)
    for round_number in range(rounds):
        shift = round_number % len(names)
        for name in names[shift:] + names[:shift]:
            times[name].append(user_time(programs[name], tree, env))
    bare_median = statistics.median(times["minimal"])
    print(f"{files} files, {rounds} rounds, user time per file (median):")
    for name in names:
        median = statistics.median(times[name])
        print(f"  {name:9} {median / files * 1e6:6.2f} us  {median / bare_median:.2f} x minimal  "
              f"({', '.join(f'{t:.3f}' for t in times[name])} s)")
    ratio = statistics.median(times["sorv_attr"]) / bare_median
    print(f"sorv_attr / minimal {ratio:.2f}, target <= {LIMIT}  {'met' if ratio <= LIMIT else 'NOT met'}")


main()
