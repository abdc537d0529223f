"""Compares an index that `index update` brought up to date after random changes with one that
`index build` makes anew of the same tree: values set and removed, files replaced, renamed,
moved and removed, directories renamed, moved, removed and made, modes, sizes and times
changed, over rounds of changes on the same index. index_dump prints both in one order and
checks that each hangs together. The tree waits three seconds before its first build, so that
its entries are not racy and an update looks at each and reads only what changed.

Usage: compare_update.py SORV_ATTR INDEX_DUMP [--rounds N] [--changes N] [--seed N]
"""
import argparse
import difflib
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "query"))
import compare_index  # noqa: E402
import compare_with_oracle as gen  # noqa: E402


def entries(root):
    found = []
    for directory, dirs, files in os.walk(root):
        for name in dirs + files:
            found.append(os.path.join(directory, name))
    return sorted(found)


def change(r, root, serial):
    """One random change of the tree; what it did, for the report."""
    all_entries = entries(root)
    files = [p for p in all_entries if os.path.isfile(p) and not os.path.islink(p)]
    dirs = [p for p in all_entries if os.path.isdir(p) and not os.path.islink(p)]
    pick = r.random()
    target = r.choice(files) if files and pick < 0.6 else (r.choice(dirs) if dirs else root)
    name = os.path.join(r.choice(dirs + [root]), "new%d" % serial)
    if pick < 0.2:
        os.setxattr(target, r.choice(["user.beos.Pages", "user.xdg.tags", "user.new"]),
                    b"LONG" + bytes([r.randrange(256)]) * 4)
        return "set " + target
    if pick < 0.3:
        names = os.listxattr(target, follow_symlinks=False)
        if names:
            os.removexattr(target, r.choice(names), follow_symlinks=False)
        return "removed a value of " + target
    if pick < 0.38:
        os.remove(target)
        with open(target, "wb") as out:
            out.write(b"replaced")
        os.setxattr(target, "user.beos.Title", b"CSTRreplaced")
        return "replaced " + target
    if pick < 0.46:
        os.rename(target, os.path.join(os.path.dirname(target), "renamed%d" % serial))
        return "renamed " + target
    if pick < 0.52:
        os.rename(target, name)
        return "moved " + target
    if pick < 0.6:
        os.remove(target)
        return "removed " + target
    if pick < 0.68 and target != root:
        os.rename(target, os.path.join(os.path.dirname(target), "dir%d" % serial))
        return "renamed directory " + target
    if pick < 0.72 and target != root and not name.startswith(target + "/"):
        os.rename(target, name)
        return "moved directory " + target
    if pick < 0.76 and target != root:
        shutil.rmtree(target)
        return "removed directory " + target
    if pick < 0.84:
        os.mkdir(name)
        for i in range(r.randint(0, 3)):
            path = os.path.join(name, "f%d" % i)
            with open(path, "wb") as out:
                out.write(b"x" * i)
            os.setxattr(path, "user.beos.Pages", b"LONG" + bytes([i]) * 4)
        return "made directory " + name
    if pick < 0.9:
        with open(name, "wb"):
            pass
        os.setxattr(name, "user.comment", b"new")
        return "made " + name
    if pick < 0.94:
        os.chmod(target, 0o600 if r.random() < 0.5 else 0o755)
        return "chmod " + target
    if pick < 0.97 and os.path.isfile(target):
        os.truncate(target, r.randrange(100))
        return "truncated " + target
    os.utime(target, ns=(r.randrange(2 ** 40), r.randrange(2 ** 40)))
    return "touched " + target


def dump(index_dump, db):
    result = subprocess.run([index_dump, db], capture_output=True, check=False)
    if result.returncode != 0:
        sys.exit(f"index_dump {db}: {result.stderr.decode(errors='replace')}")
    return result.stdout.decode("utf-8", "surrogateescape").splitlines()


def run(command):
    result = subprocess.run(command, capture_output=True, check=False)
    if result.returncode != 0:
        sys.exit(f"{' '.join(command)} failed: {result.stderr.decode(errors='replace')}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tool")
    parser.add_argument("dump")
    parser.add_argument("--rounds", type=int, default=6)
    parser.add_argument("--changes", type=int, default=25)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    if os.geteuid() != 0:
        print("needs root: trusted.* names, owners and device files")
        return 77
    r = random.Random(args.seed)
    started = time.time()
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        seen = gen.Seen(r)
        seen.names = [name for name in seen.names if not name.startswith(b"raw.")] or [b"Pages"]
        files = [gen.gen_file(r, i, seen) for i in range(60)]
        root = os.path.join(work, "tree")
        compare_index.make_tree(root, files)
        time.sleep(3.1)
        db = os.path.join(work, "updated.db")
        fresh = os.path.join(work, "fresh.db")
        run([args.tool, "index", "build", "--db", db, "--names", "*", "--trigrams", "*", root])
        serial = 0
        for number in range(args.rounds):
            done = []
            for _ in range(args.changes):
                serial += 1
                done.append(change(r, root, serial))
            run([args.tool, "index", "update", "--db", db, "--threads", str(1 + number % 3)])
            run([args.tool, "index", "build", "--force", "--db", fresh, "--names", "*",
                 "--trigrams", "*", root])
            updated, built = dump(args.dump, db), dump(args.dump, fresh)
            if updated != built:
                failed += 1
                print(f"round {number}: the updated index differs from a new one after:")
                print("  " + "\n  ".join(done))
                for line in list(difflib.unified_diff(built, updated, "built", "updated",
                                                      lineterm=""))[:40]:
                    print(line)
    print(f"seed {args.seed}: {args.rounds} rounds of {args.changes} changes, {failed} "
          f"rounds differ, {time.time() - started:.1f} s")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
