"""Times the selective queries and the counted example query of bench/index_bench.py with two
builds of bench/index_query_bench.cpp in turns on the same index, so that a change to the search
is shown as a ratio of the same run on a busy machine: each round runs the one, then the other.
Prints the load average, and per query the matches, the p50 and p95 of each and the ratio of the
medians of their p50s over the rounds (after / before), and the same of the processor time of
the runs, which leaves out the time that the machine's other programs took the processor away.

Usage: index_query_compare.py BEFORE AFTER DB [ROUNDS]

BEFORE and AFTER are index_query_bench programs (bench/index_bench.sh builds one in
build-indexbench/); DB an index that both read, as bench/index_bench.sh builds it."""
import json
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import index_bench  # noqa: E402


def run(program, db, queries, *extra):
    result = subprocess.run([program, db, queries, *extra], capture_output=True, check=False)
    if result.returncode != 0:
        sys.exit(f"{program}: {result.stderr.decode(errors='replace')}")
    return [json.loads(line) for line in result.stdout.decode().splitlines()]


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    before, after, db = sys.argv[1:4]
    rounds = int(sys.argv[4]) if len(sys.argv) == 5 else 3
    with tempfile.TemporaryDirectory() as work:
        selective = os.path.join(work, "selective.txt")
        with open(selective, "w") as out:
            out.write("\n".join(index_bench.SELECTIVE) + "\n")
        example = os.path.join(work, "example.txt")
        with open(example, "w") as out:
            out.write(index_bench.EXAMPLE + "\n")
        figures = {}
        for _ in range(rounds):
            for which, program in (("before", before), ("after", after)):
                for each in run(program, db, selective, "--limit", "100", "--runs", "20"):
                    figures.setdefault((each["query"], which), []).append(each)
                for each in run(program, db, example, "--runs", "10"):
                    figures.setdefault(("count: " + each["query"], which), []).append(each)
    print(os.popen("uptime").read().strip())
    print(f"  {'query (matches)':<56} {'before p50/p95':>16} {'after p50/p95':>16}  ratio"
          f"  {'processor before/after':>22}  ratio")
    for query in index_bench.SELECTIVE + ["count: " + index_bench.EXAMPLE]:
        old = figures[(query, "before")]
        new = figures[(query, "after")]
        old50 = statistics.median(each["p50_us"] for each in old)
        new50 = statistics.median(each["p50_us"] for each in new)
        old95 = statistics.median(each["p95_us"] for each in old)
        new95 = statistics.median(each["p95_us"] for each in new)
        old_cpu = statistics.median(each["cpu_p50_us"] for each in old)
        new_cpu = statistics.median(each["cpu_p50_us"] for each in new)
        shown = f"{query[:48]} ({new[0]['matches']})"
        print(f"  {shown:<56} {old50 / 1000:>7.2f}/{old95 / 1000:<7.2f}ms "
              f"{new50 / 1000:>7.2f}/{new95 / 1000:<7.2f}ms  {new50 / old50:.2f}"
              f"  {old_cpu / 1000:>10.2f}/{new_cpu / 1000:<8.2f}ms  {new_cpu / old_cpu:.2f}")


if __name__ == "__main__":
    main()
