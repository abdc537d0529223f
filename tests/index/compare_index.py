"""Compares `sorv_attr index query` with the query layer's evaluator run over the files
themselves (walk_match) and with `index query --check`, over random trees on disk and random
queries made from the grammar by the query oracle's generators: every type at its range ends,
NaN, TIME at +-2^31 and past it, texts of several scripts and bytes that are not UTF-8, names that
need backticks, every kind of file, owners and times at their ends. Half the rounds search `~` by
trigrams. Needs root, for trusted.* names, owners and device files.

Usage: compare_index.py SORV_ATTR WALK_MATCH [--rounds N] [--files N] [--queries N] [--seed N]
"""
import argparse
import base64
import json
import os
import random
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "query"))
import compare_with_oracle as gen  # noqa: E402
import oracle  # noqa: E402

# A time far from the clock of the run, so that now and today in a query give the same answer
# whichever second each side reads.
DIRECTORY_TIME = 1714557600 * 10 ** 9


def make_entry(path, kind, facts):
    if kind == "f":
        with open(path, "wb") as out:
            out.truncate(min(facts["size"], 4096))
    elif kind == "d":
        os.mkdir(path)
    elif kind == "l":
        os.symlink("target", path)
    elif kind == "p":
        os.mkfifo(path)
    elif kind == "s":
        sock = socket.socket(socket.AF_UNIX)
        sock.bind(path)
        sock.close()
    elif kind == "c":
        os.mknod(path, stat.S_IFCHR | 0o644, os.makedev(1, 3))
    else:
        os.mknod(path, stat.S_IFBLK | 0o644, os.makedev(7, 200))


def make_tree(root, files):
    """The files of the round on disk below root; each kind of entry, with the attributes that
    its kind can have (user.* and trusted.* on files and directories alone)."""
    os.mkdir(root)
    made = []
    for path, facts, attrs in files:
        full = os.path.join(root.encode(), path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        if os.path.lexists(full):
            continue
        kind = facts["type"]
        make_entry(full, kind, facts)
        if kind in "fd":
            for name, code, data in attrs:
                kernel = oracle.kernel_name(name)
                if code is None or not oracle.namespaced(kernel):
                    continue
                value = data if not name.startswith(b"user.beos.") and oracle.namespaced(
                    name) else code.encode() + data
                os.setxattr(full, kernel, value, follow_symlinks=False)
        uid = facts["uid"] if facts["uid"] < 2 ** 32 - 1 else 4242
        os.lchown(full, uid, -1)
        made.append(full)
    for full, (path, facts, _) in zip(made, files):
        mtime = facts["mtime"] * 10 ** 9 + facts["mtime_nsec"]
        if facts["type"] != "d":
            os.utime(full, ns=(mtime, mtime), follow_symlinks=False)
    # Directories last, as their entries move their times; their times are far from now too.
    for directory, _, _ in os.walk(root, topdown=False):
        os.utime(directory, ns=(DIRECTORY_TIME, DIRECTORY_TIME), follow_symlinks=False)


def run(command):
    return subprocess.run(command, capture_output=True, check=False)


def paths_of(output, end=b"\n"):
    return sorted(output.split(end)[:-1])


def exact_path(row):
    """The bytes of a row's path: path_bytes where the path is not UTF-8."""
    if "path_bytes" in row:
        return base64.b64decode(row["path_bytes"])
    return row["path"].encode()


def read_walk(output):
    """walk_match's answers: a list of sorted paths per query, or "error"."""
    lines = output.split(b"\n")
    answers = []
    at = 0
    while at < len(lines) and lines[at]:
        if lines[at] == b"error":
            answers.append("error")
            at += 1
            continue
        count = int(lines[at])
        paths = [exact_path(json.loads(line.decode())) for line in lines[at + 1:at + 1 + count]]
        answers.append(sorted(paths))
        at += 1 + count
    return answers


def run_round(tool, walk, r, work, file_count, query_count, trigrams):
    seen = gen.Seen(r)
    # Only names that a file system can hold: every one has a namespace but raw.x.
    seen.names = [name for name in seen.names if not name.startswith(b"raw.")] or [b"Pages"]
    files = [gen.gen_file(r, i, seen) for i in range(file_count)]
    gen.SEEN = seen
    root = os.path.join(work, "tree")
    make_tree(root, files)
    db = os.path.join(work, "index.db")
    build = [tool, "index", "build", "--db", db, "--names", "*", "--threads", "3"]
    if trigrams:
        build += ["--trigrams", "*"]
    result = run(build + [root])
    if result.returncode != 0:
        sys.exit(f"index build failed: {result.stderr.decode()}")
    queries = [gen.expression(r) for _ in range(query_count)]
    queries += [gen.mutate(r, r.choice(queries)) for _ in range(query_count // 10)]
    queries_path = os.path.join(work, "queries.jsonl")
    with open(queries_path, "w", encoding="utf-8") as out:
        for query in queries:
            out.write(json.dumps(query.decode("utf-8", "surrogateescape")) + "\n")
    result = run([walk, root, queries_path])
    if result.returncode != 0:
        sys.exit(f"walk_match failed: {result.stderr.decode()}")
    expected = read_walk(result.stdout)
    differences = []
    for query, want in zip(queries, expected):
        got = run([tool, "index", "query", "--db", db, "-0", query, root])
        checked = run([tool, "index", "query", "--db", db, "--check", "-0", query, root])
        if want == "error":
            answers = ["usage" if each.returncode == 2 else each for each in (got, checked)]
            if answers != ["usage", "usage"]:
                differences.append((query, "a usage error", set(), got, checked))
            continue
        # A file whose answer a read that failed decides (a name without a namespace, which the
        # kernel refuses) is no answer of a walk's that an index could give.
        unknown = {path[len(b"error: "):] for path in want if path.startswith(b"error: ")}
        want = [path for path in want if not path.startswith(b"error: ")]
        for each in (got, checked):
            got_paths = [path for path in paths_of(each.stdout, b"\0") if path not in unknown]
            # --check reads the files again, and reports the reads that fail as a walk does.
            if each.returncode not in ((0, 1) if unknown else (0,)) or got_paths != want:
                differences.append((query, want, unknown, got, checked))
                break
    if differences and os.environ.get("SORV_KEEP_TREE"):
        kept = os.environ["SORV_KEEP_TREE"]
        shutil.rmtree(kept, ignore_errors=True)
        shutil.move(work, kept)
        os.mkdir(work)
        return differences, len(queries), len(files)
    shutil.rmtree(root)
    os.remove(db)
    return differences, len(queries), len(files)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tool")
    parser.add_argument("walk")
    parser.add_argument("--rounds", type=int, default=8)
    parser.add_argument("--files", type=int, default=40)
    parser.add_argument("--queries", type=int, default=60)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    if os.geteuid() != 0:
        print("needs root: trusted.* names, owners and device files")
        return 77
    started = time.time()
    total = 0
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        for number in range(args.rounds):
            r = random.Random(args.seed + number)
            differences, queries, _ = run_round(args.tool, args.walk, r, work, args.files,
                                                args.queries, number % 2 == 1)
            total += queries
            for query, want, unknown, got, checked in differences[:5]:
                print(f"query: {query!r}")
                for side, result in (("index", got), ("--check", checked)):
                    paths = set(paths_of(result.stdout, b"\0")) - unknown
                    wanted = set(want) if want != "a usage error" else set()
                    print(f"  {side}: exit {result.returncode}, {result.stderr.decode(errors='replace')[:300]!r}, "
                          f"extra {sorted(paths - wanted)}, missing {sorted(wanted - paths)}")
            failed += len(differences)
    print(f"seed {args.seed}: {total} queries over {args.rounds} trees, {failed} differences, "
          f"{time.time() - started:.1f} s")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
