"""Compares `sorv_attr find` on real trees with the independent evaluator of oracle.py: random
trees of files, directories, symbolic links and FIFOs with attributes of every type at their
range ends, and random queries made from the grammar (those of compare_with_oracle.py). The
oracle reads each file's attributes from `sorv_attr list -R --json -l` and its facts from
Python's os.lstat, and must give the same output, byte for byte, as find gives for the same
query: the matching paths in the walk's order; a query that the oracle refuses must be refused
with exit status 2 and a caret under the byte where the oracle stopped.

Usage: find_oracle.py SORV_ATTR [--rounds N] [--files N] [--queries N] [--seed N]
"""
import argparse
import base64
import json
import os
import random
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare_with_oracle as generate  # noqa: E402
import oracle  # noqa: E402

ROOT = os.geteuid() == 0
BOUNDS = b"the query does not parse: a regular expression of more than"


def make_tree(r, root, count):
    """Files of the generator as a real tree below root; gives the number of attributes set."""
    seen = generate.Seen(r)
    # A name that no extended attribute can have (raw.: no namespace) or that needs a privilege
    # this run lacks is left out.
    seen.names = [n for n in seen.names if not n.startswith(b"raw.") and
                  (ROOT or not n.startswith(b"trusted."))] or [b"Pages"]
    written = 0
    for index in range(count):
        path, facts, attrs = generate.gen_file(r, index, seen)
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        kind = facts["type"]
        if kind == "d":
            os.mkdir(full)
        elif kind == "l":
            os.symlink(r.choice([b"report.txt", b"missing", b"."]), full)
        elif kind == "p":
            os.mkfifo(full)
        else:
            with open(full, "wb") as out:
                out.truncate(min(facts["size"], 2 ** 40))
        # Users' attributes are for files and directories alone.
        if kind in "fscb" or kind == "d":
            for name, code, data in attrs:
                if code is None:
                    continue
                kernel = oracle.kernel_name(name)
                if kernel is None:
                    continue
                stored = data if kernel != b"user.beos." + name else code.encode() + data
                try:
                    os.setxattr(full, kernel, stored, follow_symlinks=False)
                    written += 1
                except OSError:
                    pass
        if ROOT:
            os.lchown(full, r.choice([0, 1000, 65534, 2 ** 32 - 2]), -1)
        os.utime(full, ns=(0, facts["mtime"] * 10 ** 9 + facts["mtime_nsec"]),
                 follow_symlinks=False)
    generate.SEEN = seen
    return written


def walk_order(top, shown):
    """The paths below top as list -R gives them: a directory before its entries, entries in the
    byte order of their names, no symbolic link followed."""
    yield shown
    info = os.lstat(top)
    if not stat.S_ISDIR(info.st_mode):
        return
    for name in sorted(os.listdir(top)):
        yield from walk_order(os.path.join(top, name), shown + (b"" if shown.endswith(b"/") else
                                                                b"/") + name)


TYPES = {stat.S_IFREG: "f", stat.S_IFDIR: "d", stat.S_IFLNK: "l", stat.S_IFIFO: "p",
         stat.S_IFSOCK: "s", stat.S_IFCHR: "c", stat.S_IFBLK: "b"}


def model(program, root):
    """The oracle's files: facts from lstat, attributes from list -R --json -l."""
    files = {}
    order = []
    for shown in walk_order(os.path.join(root, b"."), b"."):
        info = os.lstat(os.path.join(root, shown))
        facts = {"type": TYPES.get(stat.S_IFMT(info.st_mode), "?"), "size": info.st_size,
                 "mtime": info.st_mtime_ns // 10 ** 9, "mtime_nsec": info.st_mtime_ns % 10 ** 9,
                 "uid": info.st_uid}
        files[shown] = oracle.File(shown, facts)
        order.append(shown)
    listed = subprocess.run([program, "list", "-R", "--json", "-l", "--threads", "1", "."],
                            cwd=root, capture_output=True, check=False)
    if listed.returncode != 0:
        sys.exit(f"list failed ({listed.returncode}): {listed.stderr.decode()}")
    for line in listed.stdout.decode().splitlines():
        row = json.loads(line)
        # A path or name that is no UTF-8 comes with its bytes in base64 too.
        path = base64.b64decode(row["path_bytes"]) if "path_bytes" in row else \
            row["path"].encode()
        name = base64.b64decode(row["name_bytes"]) if "name_bytes" in row else \
            row["name"].encode()
        files[path].attrs.append((name, oracle.parse_type_code(row["type"].encode()),
                                  base64.b64decode(row["bytes"])))
    return [files[p] for p in order]


def clock_at(seconds):
    # TZ is UTC for both sides: today is the start of the day in UTC.
    return oracle.Clock(seconds, seconds - seconds % 86400)


def expected(tree, files, clock):
    out = b""
    for file in files:
        value = oracle.evaluate(tree, file, clock)
        if value == "E":
            return None
        if value:
            out += file.path + b"\n"
    return out


def caret_column(query, position):
    """The column of the caret under the query's shown line: one per character before it."""
    text = query[:position].decode("utf-8", "surrogateescape")
    return len(text)


def run_round(program, r, file_count, query_count, work):
    root = tempfile.mkdtemp(dir=work).encode()
    now = int(time.time())
    generate.NOW = now
    generate.TODAY = now - now % 86400
    make_tree(r, root, file_count)
    files = model(program, root)
    queries = [generate.expression(r) for _ in range(query_count)]
    refused = []
    while len(refused) < query_count // 5:
        mutated = generate.mutate(r, r.choice(queries))
        if b"=~" not in mutated:
            refused.append(mutated)
    differences = []
    pairs = 0
    bounded = 0
    env = dict(os.environ, TZ="UTC", LC_ALL="C")
    for query in queries + refused:
        try:
            tree = oracle.parse(query)
            error = None
        except oracle.ParseError as refusal:
            tree = None
            error = refusal
        threads = r.choice(["1", "4"])
        started = int(time.time())
        result = subprocess.run([program, "find", "--threads", threads, "--", query, "."], cwd=root,
                                capture_output=True, env=env, check=False)
        ended = int(time.time())
        if result.returncode == 2 and BOUNDS in result.stderr:
            # The bounds of regular expressions, which -m shares, are the codec's and tested
            # there; the oracle reads any expression that regcomp takes, and so may stop only
            # later in a query that it refuses.
            bounded += 1
            continue
        if tree is None:
            lines = result.stderr.split(b"\n")
            caret = lines[2] if len(lines) > 2 else b""
            column = caret.index(b"^") - 2 if b"^" in caret else -1
            if result.returncode != 2 or column != caret_column(query, error.position):
                differences.append((query, f"exit 2, caret at {error.position}",
                                    f"exit {result.returncode}: {result.stderr!r}"))
            continue
        wants = {expected(tree, files, clock_at(t)) for t in {started, ended}}
        pairs += len(files)
        got = result.stdout if result.returncode == 0 and not result.stderr else None
        if got not in wants:
            differences.append((query, wants, (result.returncode, result.stdout, result.stderr)))
    return files, differences, pairs, len(queries), len(refused), bounded


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--rounds", type=int, default=6)
    parser.add_argument("--files", type=int, default=40)
    parser.add_argument("--queries", type=int, default=50)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    started = time.time()
    total_pairs = 0
    total_queries = 0
    total_refused = 0
    total_bounded = 0
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        for round_number in range(args.rounds):
            r = random.Random(args.seed + round_number)
            files, differences, pairs, queries, refused, bounded = run_round(
                args.program, r, args.files, args.queries, work)
            total_bounded += bounded
            total_pairs += pairs
            total_queries += queries
            total_refused += refused
            for query, want, got in differences[:5]:
                print(f"query: {query!r}\n  oracle: {want!r}\n  find:   {got!r}")
            failed += len(differences)
    print(f"seed {args.seed}: {total_queries} queries ({total_bounded} past the bounds of regular "
          f"expressions) and {total_refused} refused ones, {total_pairs} (file, query) pairs, "
          f"{failed} differences, {time.time() - started:.1f} s")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
