"""Writes query/UnicodeTables.inc: the case folding and the stripping of marks that the [c] and
[d] modifiers of queries apply, for the scripts that the table covers, from the Unicode data of
this Python.

Usage: unicode_tables.py > query/UnicodeTables.inc

Folding is Unicode's full case folding (str.casefold: "ß" becomes "ss"). Stripping takes each
character's canonical decomposition and leaves out its marks (general categories Mn, Mc, Me), so
"é" becomes "e" and a combining mark on its own becomes nothing. Code points outside the covered
blocks stay as they are. Both are tables of runs, so that the covered scripts take a few hundred
entries.
"""
import bisect
import sys
import unicodedata

# The blocks whose characters are folded and stripped: Latin, Greek, Cyrillic, Armenian,
# Georgian, Glagolitic and Coptic with their extensions, the combining marks that they take,
# letter-like symbols (the Kelvin sign, the Ohm sign), circled letters, Latin and Armenian
# ligatures and the fullwidth forms.
COVERED = [
    (0x0000, 0x058F), (0x10A0, 0x10FF), (0x1AB0, 0x1AFF), (0x1C80, 0x1CBF), (0x1D00, 0x1FFF),
    (0x20D0, 0x214F), (0x2460, 0x24FF), (0x2C00, 0x2D2F), (0x2DE0, 0x2DFF), (0xA640, 0xA69F),
    (0xA720, 0xA7FF), (0xAB30, 0xAB6F), (0xFB00, 0xFB17), (0xFE20, 0xFE2F), (0xFF00, 0xFFEF),
]


def covered(cp):
    return any(first <= cp <= last for first, last in COVERED)


def strip(c):
    return "".join(d for d in unicodedata.normalize("NFD", c)
                   if not unicodedata.category(d).startswith("M"))


def runs(mapping):
    """Runs (first, count, stride, delta, same) of code points stride 1 or 2 apart whose
    one-character image lies at a fixed distance (same 0) or is one character, first + delta
    (same 1): from the least code point left, the longest run."""
    left = set(mapping)
    result = []
    while left:
        first = min(left)
        delta = mapping[first] - first
        best = (1, 1, 0)
        for same in (0, 1):
            for stride in (1, 2):
                count = 1
                while True:
                    cp = first + count * stride
                    if cp not in left:
                        break
                    if (mapping[cp] - cp if same == 0 else mapping[cp] - first) != delta:
                        break
                    count += 1
                if count > best[0]:
                    best = (count, stride, same)
        count, stride, same = best
        result.append((first, count, stride, delta, same))
        left -= {first + k * stride for k in range(count)}
    check(mapping, result)
    return result


def image(run, cp):
    first, count, stride, delta, same = run
    if cp < first or cp > first + (count - 1) * stride or (cp - first) % stride != 0:
        return None
    return first + delta if same else cp + delta


def check(mapping, result):
    """The reader looks at the last run that begins at or before a code point and at the one
    before it, as two runs of stride 2 may interleave: every code point must be found so, and no
    other."""
    firsts = [run[0] for run in result]
    for cp in range(0x110000):
        i = bisect.bisect_right(firsts, cp) - 1
        found = None
        for run in result[max(i - 1, 0):i + 1] if i >= 0 else []:
            found = found if found is not None else image(run, cp)
        if found != mapping.get(cp):
            sys.exit(f"the runs give U+{cp:04X} wrongly")


def main():
    single = {}
    expansions = []
    removed = []
    stripped = {}
    for cp in range(0x110000):
        if not covered(cp) or 0xD800 <= cp <= 0xDFFF:
            continue
        c = chr(cp)
        folded = c.casefold()
        if folded != c:
            if len(folded) == 1:
                single[cp] = ord(folded)
            else:
                expansions.append((cp, [ord(x) for x in folded]))
        bare = strip(c)
        if bare != c:
            if bare == "":
                removed.append(cp)
            elif len(bare) == 1:
                stripped[cp] = ord(bare)
            else:
                sys.exit(f"U+{cp:04X} strips to {len(bare)} characters")
    if any(len(e) > 3 for _, e in expansions):
        sys.exit("an expansion of more than three characters")
    out = sys.stdout
    out.write("// Written by query/unicode_tables.py from the Unicode data, version "
              f"{unicodedata.unidata_version}; do not edit.\n")
    out.write(f'constexpr const char kUnicodeVersion[] = "{unicodedata.unidata_version}";\n\n')
    out.write("constexpr Block kCovered[] = {\n")
    for first, last in COVERED:
        out.write(f"    {{0x{first:04X}, 0x{last:04X}}},\n")
    out.write("};\n\n")
    out.write("// Code points first + k * stride (k < count) fold to the code point delta away, or\n"
              "// with same set all to first + delta.\n")
    out.write("constexpr Run kFoldRuns[] = {\n")
    for first, count, stride, delta, same in runs(single):
        out.write(f"    {{0x{first:04X}, {count}, {stride}, {delta}, {same}}},\n")
    out.write("};\n\n")
    out.write("// Code points that fold to two or three.\n")
    out.write("constexpr Expansion kFoldExpansions[] = {\n")
    for cp, seq in expansions:
        seq = seq + [0] * (3 - len(seq))
        out.write(f"    {{0x{cp:04X}, {{0x{seq[0]:04X}, 0x{seq[1]:04X}, 0x{seq[2]:04X}}}}},\n")
    out.write("};\n\n")
    out.write("// Code points that lose their marks: runs as for folding.\n")
    out.write("constexpr Run kStripRuns[] = {\n")
    for first, count, stride, delta, same in runs(stripped):
        out.write(f"    {{0x{first:04X}, {count}, {stride}, {delta}, {same}}},\n")
    out.write("};\n\n")
    out.write("// Marks, which stripping leaves out: runs of consecutive code points.\n")
    out.write("constexpr Block kMarks[] = {\n")
    start = None
    previous = None
    for cp in removed + [None]:
        if cp is not None and previous is not None and cp == previous + 1:
            previous = cp
            continue
        if start is not None:
            out.write(f"    {{0x{start:04X}, 0x{previous:04X}}},\n")
        start = previous = cp
    out.write("};\n")


if __name__ == "__main__":
    main()
