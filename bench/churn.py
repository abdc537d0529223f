"""Counts how often sorv_listattr and sorv_attr fail on a file that another process keeps
changing, next to getfattr/setfattr in the same run, taking turns between sets of binaries.

  a  appended log: a writer appends to the file throughout
  b  changing names: a writer adds and removes attributes with 150-byte names
  c  rename under a writer: does `sorv_attr rename` lose the writer's last successful write?
  d  replaced file: a writer renames one of two files over the path by turns; does a listing
     show the attributes of both? sorv_listattr lists the path once a run, sorv_attr list -l
     and getfattr -d 500 times, sorv_attr list -R -l as the entry of its directory 500 times

Usage: churn.py --dir LABEL=DIRECTORY... --set LABEL=LISTATTR,ATTR[:get=ORDER][:rename=ORDER]...
  [--runs N] [--trials N] [--rate N] [--counter-rate N] [--listings N] [--scenarios abcd]
ORDER of get is name-path (`get NAME PATH`, the default) or path-name (`get PATH NAME`, as
builds before 0.3.0 take it); of rename old-new-path (the default) or path-old-new. Every
scenario runs in every directory."""
import argparse
import collections
import os
import re
import select
import signal
import statistics
import subprocess
import sys

WRITER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "churn_writer.py")

# The three attributes that every listing must show, whatever the writer does.
FIXED = {"user.beos.Title": b"CSTRhello", "user.a": b"1", "user.b": b"2"}
SHOWN = ["Title", "user.a", "user.b"]  # how the sorv commands show them
GETFATTR_LIST = ["getfattr", "-d", "-m", "-"]
GETFATTR_GET = ["getfattr", "-n", "user.beos.Title"]


class Cell:
    """One row of the table: a command of one set, its runs, failures and their reasons."""

    def __init__(self, scenario, fs, command, label):
        self.key = (scenario, fs, command, label)
        self.runs = self.failures = 0
        self.reasons = collections.Counter()

    def count(self, reason):
        self.runs += 1
        if reason:
            self.failures += 1
            self.reasons[reason] += 1


def parse_set(text):
    label, _, rest = text.partition("=")
    binaries, *options = rest.split(":")
    listattr, attr = binaries.split(",")
    s = {"label": label, "listattr": listattr, "attr": attr,
         "get": "name-path", "rename": "old-new-path"}
    for option in options:
        key, _, value = option.partition("=")
        allowed = {"get": ("path-name", "name-path"), "rename": ("path-old-new", "old-new-path")}
        if value not in allowed.get(key, ()):
            sys.exit(f"churn.py: bad option {option!r} in --set {text}")
        s[key] = value
    return s


def get_argv(s, path, name):
    order = [path, name] if s["get"] == "path-name" else [name, path]
    return [s["attr"], "get"] + order


def rename_argv(s, path, old, new):
    order = [path, old, new] if s["rename"] == "path-old-new" else [old, new, path]
    return [s["attr"], "rename"] + order


def failure(result, expected):
    """Why a run failed, or None: a status other than 0, anything on standard error, or a
    word of EXPECTED missing from the output (a word also matches up to its first '=')."""
    if result is None:
        return "timeout"
    errors = result.stderr.decode(errors="replace").strip()
    if errors:
        # One reason for all of the writer's 150-byte names, which differ only in their letter.
        first = re.sub(r"user\.(.)\1{144}", "user.<145 letters>", errors.splitlines()[0])
        return f"exit {result.returncode}: {first}"
    if result.returncode != 0:
        return f"exit {result.returncode}"
    words = set()
    for word in result.stdout.decode(errors="replace").split():
        words.update((word, word.split("=", 1)[0]))
    missing = [w for w in expected if w not in words]
    return "missing " + ",".join(missing) if missing else None


def run(argv, cwd):
    try:
        return subprocess.run(argv, cwd=cwd, capture_output=True, timeout=30)
    except subprocess.TimeoutExpired:
        return None


class Writer:
    """A churn_writer.py process, stopped and reaped however the block is left."""

    def __init__(self, *args):
        self.args = [str(a) for a in args]
        self.done = None

    def __enter__(self):
        self.process = subprocess.Popen([sys.executable, WRITER] + self.args,
                                        stdout=subprocess.PIPE, text=True)
        if not select.select([self.process.stdout], [], [], 10)[0] or \
                self.process.stdout.readline() != "ready\n":
            self.stop()
            sys.exit(f"churn.py: writer {self.args} did not start")
        return self

    def __exit__(self, exc_type, *exc):
        out = self.stop()
        if exc_type is None:
            fields = out.split()
            if len(fields) != 4 or fields[0] != "done":
                sys.exit(f"churn.py: writer {self.args} ended without its report")
            self.done = (int(fields[1]), float(fields[2]), int(fields[3]))

    def stop(self):
        self.process.terminate()
        try:
            return self.process.communicate(timeout=10)[0]
        except subprocess.TimeoutExpired:
            self.process.kill()
            return self.process.communicate()[0]

    def rate(self):
        return self.done[0] / self.done[1] if self.done[1] else 0.0

    def last(self):
        return self.done[2]


def fresh_file(directory, name):
    path = os.path.join(directory, name)
    if os.path.exists(path):
        os.unlink(path)
    with open(path, "w") as f:
        f.write("start\n")
    for key, value in FIXED.items():
        os.setxattr(path, key, value)
    return path


def listing_cells(scenario, fs, sets, name):
    """The commands of scenarios a and b, with what each must print, getfattr last."""
    cells = []
    for s in sets:
        for command, argv, expected in [
                ("sorv_listattr", [s["listattr"], name], SHOWN),
                ("sorv_attr list -l", [s["attr"], "list", "-l", name], SHOWN),
                ("sorv_attr get Title", get_argv(s, name, "Title"), ["hello"])]:
            cells.append((Cell(scenario, fs, command, s["label"]), argv, expected))
    cells.append((Cell(scenario, fs, " ".join(GETFATTR_LIST), "-"),
                  GETFATTR_LIST + [name], list(FIXED)))
    cells.append((Cell(scenario, fs, " ".join(GETFATTR_GET), "-"),
                  GETFATTR_GET + [name], ['user.beos.Title="CSTRhello"']))
    return cells


def listings(cells, directory, runs):
    """Takes turns: each run makes one listing of every cell."""
    for _ in range(runs):
        for cell, argv, expected in cells:
            cell.count(failure(run(argv, directory), expected))
    return [cell for cell, _, _ in cells]


def appended_log(fs, directory, sets, args, notes):
    path = fresh_file(directory, "a.log")
    cells = listing_cells("a appended log", fs, sets, "a.log")
    with Writer("append", path) as writer:
        result = listings(cells, directory, args.runs)
    notes.append(f"a {fs}: the writer appended {writer.rate():,.0f} lines a second")
    return result


def changing_names(fs, directory, sets, args, notes):
    path = fresh_file(directory, "b.file")
    cells = listing_cells("b changing names", fs, sets, "b.file")
    with Writer("names", path, args.rate) as writer:
        result = listings(cells, directory, args.runs)
    notes.append(f"b {fs}: the writer made {writer.rate():,.0f} changes a second")
    return result


def attr_tools_rename(path, old, new):
    """The rename that getfattr and setfattr allow: copy the value, then remove the old name."""
    got = run(["getfattr", "--only-values", "-n", old, path], None)
    if got is None or got.returncode != 0:
        return got
    made = run(["setfattr", "-n", new, "-v", got.stdout.decode(), path], None)
    if made is None or made.returncode != 0:
        return made
    return run(["setfattr", "-x", old, path], None)


def lost_write(last, values):
    """None when the value LAST is under either name, else what the file holds instead."""
    if str(last).encode() in values.values():
        return None
    held = [f"{name} {'older' if int(value) < last else 'newer'}" for name, value in values.items()]
    return "the file holds " + (", ".join(held) if held else "neither name")


def rename_trials(fs, directory, sets, args, notes):
    path = fresh_file(directory, "c.file")
    old, new = "user.old", "user.new"
    renamers = [(s["label"], lambda s=s: run(rename_argv(s, path, old, new), None)) for s in sets]
    renamers.append(("getfattr+setfattr", lambda: attr_tools_rename(path, old, new)))
    command = f"rename {old} {new}"
    cells = {label: (Cell("c rename", fs, command + ": write lost", label),
                     Cell("c rename", fs, command + ": failed", label)) for label, _ in renamers}
    rates, behind = [], collections.defaultdict(list)
    for _ in range(args.trials):
        for label, rename in renamers:
            for name in (old, new):
                if name in os.listxattr(path):
                    os.removexattr(path, name)
            os.setxattr(path, old, b"0")
            with Writer("counter", path, old, args.counter_rate) as writer:
                result = rename()
            rates.append(writer.rate())
            values = {n: os.getxattr(path, n) for n in (old, new) if n in os.listxattr(path)}
            lost, failed = cells[label]
            lost.count(lost_write(writer.last(), values))
            failed.count(failure(result, []))
            if new in values:
                behind[label].append(writer.last() - int(values[new]))
    notes.append(f"c {fs}: the writer set {sum(rates) / len(rates):,.0f} values a second")
    # How many of the writer's values landed between the rename's read and its removal: the
    # width of its window, which tells renames apart even when both lose the last write.
    for label, gaps in behind.items():
        notes.append(f"c {fs} {label}: {new} was behind the last write by a median of "
                     f"{statistics.median(gaps):g} values")
    return [cell for pair in cells.values() for cell in pair]


# The two files that the writer of d puts at the path by turns, as name and size pairs.
REPLACEMENTS = [{("user.beos.OnlyA", 1), ("user.r", 5)}, {("user.beos.OnlyB", 1), ("user.r", 500)}]


def replaced_listings(kind, text):
    """The listings of one run as sets of name and size pairs, each after its path changes (the
    operands' spellings take turns); a sorv_listattr table with no rows is a path that failed."""
    listings, path = [], None
    for line in text.splitlines():
        if kind == "table":
            fields = line.split()
            if fields[:1] == ["file"] or path is None:
                listings.append(set())
                path = line
            if len(fields) == 4 and fields[0] != "Type" and not fields[0].startswith("-"):
                listings[-1].add((fields[2], int(fields[1])))
        elif kind == "lines":
            fields = line.split("\t")
            if fields[0] != path:
                listings.append(set())
                path = fields[0]
            listings[-1].add((fields[1], int(fields[3])))
        elif line.startswith("# file: "):
            listings.append(set())
        elif "=" in line and listings:
            name, _, value = line.partition("=")
            listings[-1].add((name, (len(value) - 2) // 2))
    return [listing for listing in listings if listing or kind != "table"]


def replaced_file(fs, directory, sets, args, notes):
    walked = os.path.join(directory, "d.dir")
    os.makedirs(walked, exist_ok=True)
    path = os.path.join(walked, "target")
    made = os.path.join(directory, "d.made")
    # The path's directory under 100 names, links to it that take turns, so that two listings in
    # a row never share a spelling, also where a few between them failed and printed nothing.
    for i in range(100):
        link = os.path.join(directory, f"d.{i}")
        if not os.path.islink(link):
            os.symlink("d.dir", link)
    spellings = [f"d.{i % 100}/" for i in range(500)]
    paths = [s + "target" for s in spellings]
    commands = []
    for s in sets:
        commands += [(s["label"], "sorv_listattr", [s["listattr"], "d.dir/target"], "table"),
                     (s["label"], "sorv_attr list -l", [s["attr"], "list", "-l"] + paths, "lines"),
                     (s["label"], "sorv_attr list -R -l",
                      [s["attr"], "list", "-R", "-l"] + spellings, "lines")]
    commands.append(("-", "getfattr -d -e hex -m -", ["getfattr", "-d", "-e", "hex", "-m", "-"] + paths,
                     "dump"))
    cells = [(Cell("d replaced file", fs, command + ": mixed", label),
              Cell("d replaced file", fs, command + ": failed", label), argv, kind)
             for label, command, argv, kind in commands]
    with Writer("replace", path, made) as writer:
        # Takes turns, one run of each command, until each has made as many listings.
        while any(mixed.runs < args.listings for mixed, _, _, _ in cells):
            for mixed, failed, argv, kind in cells:
                if mixed.runs >= args.listings:
                    continue
                result = run(argv, directory)
                if result is None:
                    failed.count("timeout")
                    continue
                # A failure is one of the attempts, beside the listings shown.
                for line in result.stderr.decode(errors="replace").splitlines():
                    failed.count(line)
                for listing in replaced_listings(kind, result.stdout.decode(errors="replace")):
                    shown = sorted(f"{n} {size}" for n, size in listing)
                    mixed.count(None if listing in REPLACEMENTS else ", ".join(shown))
                    failed.count(None)
    notes.append(f"d {fs}: the writer replaced the file {writer.rate():,.0f} times a second")
    return [cell for mixed, failed, _, _ in cells for cell in (mixed, failed)]


def report(cells, notes):
    header = ("scenario", "fs", "command", "set", "runs", "failures")
    rows = [cell.key + (str(cell.runs), str(cell.failures)) for cell in cells]
    widths = [max(len(row[i]) for row in rows + [header]) for i in range(len(header))]
    for row in [header] + rows:
        print("  ".join(v.rjust(w) if i >= 4 else v.ljust(w)
                        for i, (v, w) in enumerate(zip(row, widths))).rstrip())
    print()
    for note in notes:
        print(note)
    print("\nmost frequent reasons (count, reason):")
    for cell in cells:
        for reason, n in cell.reasons.most_common(3):
            print(f"  {cell.key[0]} / {cell.key[1]} / {cell.key[2]} / {cell.key[3]}: {n}x {reason}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dir", action="append", required=True, metavar="LABEL=DIRECTORY")
    parser.add_argument("--set", action="append", required=True, type=parse_set)
    parser.add_argument("--runs", type=int, default=300, help="listings per cell in a and b")
    parser.add_argument("--trials", type=int, default=150, help="renames per set in c")
    parser.add_argument("--rate", type=float, default=10000, help="name changes a second in b")
    parser.add_argument("--counter-rate", type=float, default=0,
                        help="values a second that the writer of c sets; 0, as fast as it can")
    parser.add_argument("--listings", type=int, default=3000, help="listings per cell in d")
    parser.add_argument("--scenarios", default="abcd")
    args = parser.parse_args()
    # The writers stop in the blocks' exits; SIGTERM and SIGHUP get there too.
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, lambda n, f: sys.exit(128 + n))
    scenarios = {"a": appended_log, "b": changing_names, "c": rename_trials, "d": replaced_file}
    cells, notes = [], []
    for letter in args.scenarios:
        for entry in args.dir:
            fs, _, directory = entry.partition("=")
            cells += scenarios[letter](fs, directory, args.set, args, notes)
    report(cells, notes)


if __name__ == "__main__":
    main()
