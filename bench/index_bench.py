"""The measurements of bench/index_bench.sh: see there. Prints each figure with its target beside
it, all from the same run on the same tree.

Usage: index_bench.py SORV_ATTR QUERY_BENCH STATX_WALK TREE DB FILES"""
import json
import os
import sqlite3
import random
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import index_tree  # noqa: E402

EXAMPLE = 'Pages >= 10 && Title ~ "report" && BEOS:TYPE == "text/*"'
SELECTIVE = [
    'Pages == 500',
    'Author == "Author 17"',
    'user.xdg.origin.url == "https://example.org/123456"',
    'Rating == 5 && Status == "review" && Pages < 20',
    'Created > date("2025-12-01") && has(user.xdg.tags, "urgent")',
    'Checksum > 18400000000000000000 && BEOS:TYPE == "image/png"',
    'Title ~ "quarterly budget"',
    EXAMPLE,
]
PLANNER = [
    EXAMPLE,
    'Rating == 5 && Status == "review" && Pages < 20',
    'Created > date("2025-12-01") && has(user.xdg.tags, "urgent") && Pages > 900',
    'Checksum > 18400000000000000000 && BEOS:TYPE == "image/png"',
    'Author in ["Author 1", "Author 2"] && Rating >= 4 && Title ~ "draft"',
    'Pages < 100 && Status == "done" && user.xdg.tags ~ "tax"',
]


def timed(command, **kw):
    started = time.perf_counter()
    result = subprocess.run(command, capture_output=True, check=False, **kw)
    elapsed = time.perf_counter() - started
    if result.returncode != 0:
        sys.exit(f"{' '.join(command)}: {result.stderr.decode(errors='replace')}")
    return elapsed, result.stdout


def stats_of(tool, db):
    _, out = timed([tool, "index", "stats", "--db", db])
    figures = {}
    for line in out.decode().splitlines():
        key, _, value = line.partition(": ")
        figures[key] = value
    return figures


def query_bench(program, db, queries, *extra):
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as out:
        out.write("\n".join(queries) + "\n")
        path = out.name
    try:
        _, stdout = timed([program, db, path, *extra])
    finally:
        os.remove(path)
    return [json.loads(line) for line in stdout.decode().splitlines()]


def change_files(tree, share, seed):
    """Sets Pages of every file in share of them; gives how many."""
    r = random.Random(seed)
    changed = 0
    for directory, _, names in os.walk(tree):
        for name in names:
            if r.random() < share:
                os.setxattr(os.path.join(directory, name), "user.beos.Pages",
                            b"LONG" + r.randrange(1, 1000).to_bytes(4, sys.byteorder))
                changed += 1
    return changed


def row(what, value, bound):
    print(f"  {what:<58} {value:>14}   {bound}")


def main():
    tool, query_program, walk, tree, db, files = sys.argv[1:7]
    files = int(files)
    marker = os.path.join(tree, ".made")
    if not (os.path.exists(marker) and open(marker).read() == str(files)):
        subprocess.run(["rm", "-rf", tree], check=True)
        os.makedirs(tree)
        started = time.perf_counter()
        index_tree.main_for(tree, files)
        with open(marker, "w") as out:
            out.write(str(files))
        print(f"made the tree of {files} files in {time.perf_counter() - started:.0f} s")
    else:
        print(f"the tree of {files} files is kept from an earlier run: {tree}")
    cores = os.cpu_count() or 1
    print(f"files: {files}; threads: {cores}; tree: {tree}; index: {db}")

    print("build and size")
    build_time, _ = timed([tool, "index", "build", "--force", "--db", db, "--threads", str(cores),
                           "--trigrams", "Title", "--no-progress", tree])
    figures = stats_of(tool, db)
    entries = int(figures["files"])
    per_file = int(figures["bytes"]) / entries
    row(f"build of {entries} entries on {cores} threads", f"{build_time:.1f} s", "<= 60 s at 10^6 on 15 cores")
    row("size per file, 10 attributes and the trigrams of Title", f"{per_file:.0f} B", "<= 600 B")
    # The trigram table is the opt-in part: the pages of its tables, from SQLite's own count.
    counted = sqlite3.connect(f"file:{db}?mode=ro", uri=True)
    trigram_bytes = counted.execute(
        "SELECT coalesce(sum(pgsize), 0) FROM dbstat WHERE name LIKE 'texts%'").fetchone()[0]
    counted.close()
    row("  of which the trigram table of Title", f"{trigram_bytes / entries:.0f} B",
        f"without it {per_file - trigram_bytes / entries:.0f} B")
    bare_db = db + ".bare"
    timed([tool, "index", "build", "--force", "--db", bare_db, "--threads", str(cores),
           "--names", "user.none", "--no-progress", tree])
    bare = stats_of(tool, bare_db)
    row("size per file without attributes", f"{int(bare['bytes']) / int(bare['files']):.0f} B", "<= 80 B")
    for suffix in ("", "-wal", "-shm"):
        if os.path.exists(bare_db + suffix):
            os.remove(bare_db + suffix)

    print("selective queries, first 100 paths (in the process; and the command, its start included)")
    worst50 = worst95 = 0
    for each in query_bench(query_program, db, SELECTIVE, "--limit", "100", "--runs", "40"):
        command = [timed([tool, "index", "query", "--db", db, "--limit", "100", each["query"]])[0]
                   for _ in range(10)]
        selective = each["matches"] < 100 or True
        worst50 = max(worst50, each["p50_us"])
        worst95 = max(worst95, each["p95_us"])
        row(f"{each['query'][:44]} ({each['matches']})",
            f"{each['p50_us'] / 1000:.2f}/{each['p95_us'] / 1000:.2f} ms",
            f"command p50 {statistics.median(command) * 1000:.1f} ms")
    row("worst p50 / p95", f"{worst50 / 1000:.2f}/{worst95 / 1000:.2f} ms", "p50 <= 5 ms, p95 <= 20 ms")

    print("the example query, counted")
    counted = query_bench(query_program, db, [EXAMPLE], "--runs", "10")[0]
    per_match = counted["p50_us"] / max(counted["matches"], 1)
    row(f"{counted['matches']} matches in {counted['p50_us'] / 1000:.1f} ms", f"{per_match:.2f} us",
        "<= 3 us per matching row")
    # The same count as SQLite alone gives it from the same tables, by the join that the search
    # runs (Search.cpp): the trigrams that it asks for, the filters, then the driving row; and
    # the pages that the search's connection maps (Store.cpp). The least that a count through
    # SQLite costs.
    connection = sqlite3.connect(f"file:{db}?mode=ro", uri=True)
    connection.execute("PRAGMA mmap_size = 2147418112")
    connection.execute("PRAGMA cache_size = -65536")
    ids = dict((shown.decode() if isinstance(shown, bytes) else shown, i)
               for i, shown in connection.execute("SELECT id, shown FROM names"))
    sql = ("SELECT count(*) FROM texts CROSS JOIN attr AS t CROSS JOIN attr AS p CROSS JOIN "
           "attr AS d WHERE texts MATCH '\"rep\" \"por\" \"ort\"' AND "
           f"(texts.rowid & 1048575) = {ids['Title']} AND t.file = texts.rowid >> 20 AND "
           f"t.name = {ids['BEOS:TYPE']} AND t.v >= 'text/' AND t.v < 'text0' AND "
           f"p.file = texts.rowid >> 20 AND p.name = {ids['Pages']} AND p.v >= 10 AND "
           f"p.v <= 9e999 AND d.file = texts.rowid >> 20 AND d.name = {ids['Title']} AND "
           "instr(lower(d.v), 'report') > 0")
    times = []
    for _ in range(10):
        started = time.perf_counter()
        alone = connection.execute(sql).fetchone()[0]
        times.append(time.perf_counter() - started)
    connection.close()
    row(f"  SQLite alone, the same join ({alone} matches)",
        f"{statistics.median(times) * 1e6 / max(alone, 1):.2f} us",
        f"ratio {counted['p50_us'] / 1e6 / statistics.median(times):.2f}")

    print("the planner against each way in (median of each, same run)")
    worst_ratio = 0
    for each in query_bench(query_program, db, PLANNER, "--runs", "12", "--drivers"):
        ways = [way for way in each["drivers"] if way["term"] != "every file" or len(each["drivers"]) == 1]
        best = min(way["p50_us"] for way in each["drivers"])
        chosen = next(way for way in each["drivers"] if way["chosen"])
        ratio = chosen["p50_us"] / best
        worst_ratio = max(worst_ratio, ratio)
        row(f"{each['query'][:44]}", f"{ratio:.2f}x", f"chosen {chosen['term'][:30]}")
        del ways
    row("worst chosen / best", f"{worst_ratio:.2f}x", "<= 2x")

    print("updates")
    # Three seconds after the build, so that none of its entries is racy.
    time.sleep(3.1)
    walk_times = [timed([walk, tree])[0] for _ in range(3)]
    unchanged = [timed([tool, "index", "update", "--db", db, "--threads", "1", "--no-progress"])[0]
                 for _ in range(3)]
    per_unchanged = min(unchanged) / entries * 1e6
    row("unchanged, one thread, per file", f"{per_unchanged:.2f} us", "<= 3 us")
    row("  the minimal program of its statx calls, per file",
        f"{min(walk_times) / entries * 1e6:.2f} us", f"ratio {min(unchanged) / min(walk_times):.2f}")
    changed = change_files(tree, 0.01, 1)
    time.sleep(3.1)
    one_thread, _ = timed([tool, "index", "update", "--db", db, "--threads", "1", "--no-progress"])
    per_changed = (one_thread - min(unchanged)) / changed * 1e6
    row(f"{changed} changed (1%), one thread, per changed file", f"{per_changed:.0f} us", "<= 100 us")
    changed = change_files(tree, 0.01, 2)
    time.sleep(3.1)
    all_cores, _ = timed([tool, "index", "update", "--db", db, "--threads", str(cores),
                          "--no-progress"])
    row(f"{changed} changed (1%), {cores} threads", f"{all_cores:.2f} s", "<= 5 s at 10^6 on 15 cores")


if __name__ == "__main__":
    main()
