"""Compares the C++ evaluator of queries (through query_match) with the one of oracle.py over
random files and random queries made from the grammar: every type at its range ends, NaN,
TIME at +-2^31 and past it, texts of several scripts and bytes that are not UTF-8, names that
need backticks, and queries that do not parse, whose error positions must agree.

Usage: compare_with_oracle.py QUERY_MATCH [--rounds N] [--files N] [--queries N] [--seed N]
"""
import argparse
import base64
import json
import os
import random
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import oracle  # noqa: E402

NOW = 1714557600  # 2024-05-01T10:00:00Z
TODAY = 1714521600

INT_RANGES = {
    "BOOL": (1, False), "BYTE": (1, True), "SHRT": (2, True), "LONG": (4, True),
    "LLNG": (8, True), "UBYT": (1, False), "USHT": (2, False), "ULNG": (4, False),
    "ULLG": (8, False),
}

TEXTS = [
    "report", "Report", "RÉPORT", "résumé", "resume", "Straße", "STRASSE", "strasse",
    "ΣΊΣΥΦΟΣ", "σίσυφος", "Σίσυφος", "Москва", "МОСКВА", "ёлка", "Ёлка", "İstanbul", "istanbul",
    "ﬁle", "file", "a,b, urgent ,c", "urgent", "x*y", "x?y", "quarterly report 2024",
    "Quarterly Report", "", " ", "\n", "tab\tsep", "e\u0301", "Ａｂ", "\u212aelvin", "kelvin",
    "ǅ", "ŉ", "ΐ", "text/plain", "text/x-report", "image/png", "naïve café", "NAIVE CAFE",
    "ǰ", "ẞ", "ss", "Ω", "\u2126", "ω", "a-b_c.d", "100%", "back\\slash", "quote\"d", "it's",
    "a·b", "«report»", "x²", "naïve§café", "one\u2014two", "¿qué?", "a\u00a0b",
    "urgent, work", " a , b ", "x,y,\turgent", "work,urgent",
]
BYTES = [b"\xff\xfe", b"caf\xc3", b"\xc3\xa9", b"\xe2\x82", b"a\0b", b"\0", b"\xed\xa0\x80",
         b"\xf4\x90\x80\x80", b"\xc0\xaf", b"\x80"]


def rand_text(r):
    if r.random() < 0.7:
        return r.choice(TEXTS).encode()
    parts = [r.choice(TEXTS).encode() if r.random() < 0.7 else r.choice(BYTES)
             for _ in range(r.randint(1, 3))]
    return (b" " if r.random() < 0.5 else b"").join(parts)


def int_value(r, name):
    width, signed = INT_RANGES[name]
    bits = width * 8
    low, high = (-(2 ** (bits - 1)), 2 ** (bits - 1) - 1) if signed else (0, 2 ** bits - 1)
    choices = [low, high, 0, 1, -1 if signed else 2, 10, 42, low + 1, high - 1]
    return r.choice(choices) if r.random() < 0.8 else r.randint(low, high)


def encode_int(value, width, signed):
    return value.to_bytes(width, sys.byteorder, signed=signed)


FLOATS = [float("nan"), float("inf"), float("-inf"), -0.0, 0.0, 0.1, 1.5, 16777217.0, 42.0,
          3.4028234663852886e38, 1e-45, 2.0 ** 64, 2.0 ** 63, 9007199254740993.0, 1e300, -1.0,
          10.0, 2.5]
TIMES = [-2 ** 31, 2 ** 31 - 1, 0, NOW, NOW - 86400 * 7, TODAY, NOW + 1, TODAY - 1,
         1714521600 + 86400]
TIMES8 = [2 ** 31, -2 ** 31 - 1, 2 ** 62, -2 ** 63, 2 ** 63 - 1, NOW, 253402300800]


def stored_value(r):
    """A type code and value bytes."""
    kind = r.random()
    if kind < 0.35:
        name = r.choice(list(INT_RANGES) + ["LLNG", "ULLG", "ULLG", "LLNG", "LONG", "ULNG"])
        width, signed = INT_RANGES[name]
        if r.random() < 0.05:
            return name, bytes(r.randint(0, 9) for _ in range(width + 1))
        return name, encode_int(int_value(r, name), width, signed)
    if kind < 0.45:
        if r.random() < 0.5:
            return "TIME", encode_int(r.choice(TIMES), 4, True)
        return "TIME", encode_int(r.choice(TIMES8), 8, True)
    if kind < 0.55:
        value = r.choice(FLOATS)
        if r.random() < 0.5:
            try:
                return "FLOT", struct.pack("=f", value)
            except OverflowError:
                return "FLOT", struct.pack("=f", float("inf"))
        return "DBLE", struct.pack("=d", value)
    if kind < 0.85:
        name = r.choice(["CSTR", "CSTR", "MIMS", "MIME"])
        text = rand_text(r)
        return name, text + (b"\0" if r.random() < 0.6 else b"")
    if kind < 0.95:
        return "RAWT", rand_text(r)
    return "ABCD", rand_text(r)


TYPED_NAMES = [b"Pages", b"Title", b"Date sent", b"BEOS:TYPE", b"Ratio", b"Flag", b"When",
               b"Count", "Äpfel".encode(), b"a`b", b"x y", b"and", b"Short", b"_trk/pinfo_le"]
RAW_NAMES = [b"user.xdg.tags", b"user.comment", b"raw.x", b"trusted.t", b"user.beos.Short",
             b"user.beos.Tiny", b"user.a\xffb"]
EXTRA_NAMES = [b"Missing", b"user.missing", b"raw.y"]


class Seen:
    """What the files of a round hold, so that queries name it often: the names, and the
    values with numbers next to them."""

    def __init__(self, r):
        self.names = r.sample(TYPED_NAMES, 6) + r.sample(RAW_NAMES, 3)
        self.integers = set()
        self.texts = set()
        self.reals = set()
        # (shown name, kind, value) of each attribute with a value that a literal can name.
        self.values = []


def note_value(seen, name, code, data):
    kind, value = oracle.stored_kind(int.from_bytes(code.encode(), "big"), data)
    if kind in ("integer", "time", "float", "text"):
        seen.values.append((name, kind, value))
    if kind in ("integer", "time"):
        seen.integers.update({value - 1, value, value + 1})
    elif kind == "float":
        seen.reals.add(value)
    elif kind == "text":
        seen.texts.add(value.encode("utf-8", "surrogateescape"))


def gen_file(r, index, seen):
    names = r.sample(seen.names, r.choice([0, 0, 1, 2, 3, 4, 5, 6]))
    kernels = set()
    attrs = []
    for name in names:
        kernel = oracle.kernel_name(name)
        if kernel in kernels:
            continue
        kernels.add(kernel)
        if r.random() < 0.03:
            # Unreadable: the list shows a user.beos. name under its typed name.
            typed, _ = oracle.shown_candidates(kernel)
            attrs.append((typed if typed is not None else name, None, b""))
            continue
        if name.startswith(b"user.beos."):
            attrs.append((name, "RAWT", rand_text(r)[:3]))
        elif oracle.namespaced(name) or name.startswith(b"raw."):
            attrs.append((name, "RAWT", rand_text(r)))
        else:
            code, data = stored_value(r)
            attrs.append((name, code, data))
        if attrs[-1][1] is not None:
            note_value(seen, attrs[-1][0], attrs[-1][1], attrs[-1][2])
    base = r.choice([b"report.txt", b"Report.TXT", b"a b", "é.txt".encode(), b"x\xff",
                     b"notes", b"r\xc3\xa9sum\xc3\xa9.pdf", b".hidden"])
    facts = {"type": r.choice("fdlpscb"), "size": r.choice([0, 1, 4096, 2 ** 40, 2 ** 64 - 1]),
             "mtime": r.choice([NOW, NOW - 86400 * 7, TODAY, TODAY - 1, 0, -1, 2 ** 31]),
             "mtime_nsec": r.choice([0, 0, 1, 999999999]),
             "uid": r.choice([0, 1000, 65534, 2 ** 32 - 1])}
    return (b"d%d/" % index + base, facts, attrs)


def rows_of(files):
    lines = []
    for path, facts, attrs in files:
        row = {"file": path.decode("utf-8", "surrogateescape")}
        row.update(facts)
        lines.append(json.dumps(row))
        for name, code, data in attrs:
            attr = {"path": path.decode("utf-8", "surrogateescape"),
                    "name": name.decode("utf-8", "surrogateescape"), "type": code,
                    "type_name": None, "size": len(data), "origin": "foreign"}
            if code is not None:
                attr["value"] = None
                attr["bytes"] = base64.b64encode(data).decode()
            lines.append(json.dumps(attr))
    return lines


# ---------------------------------------------------------------------------------------------
# Queries.

def blank(r):
    return r.choice([b"", b"", b" ", b" ", b"  ", b"\t", b"\n"])


def name_text(r, name):
    bare = oracle.name_start(chr(name[0])) and all(
        oracle.name_byte(chr(b)) for b in name) and name.decode("latin-1") not in oracle.KEYWORDS
    if bare and r.random() < 0.85:
        return name
    out = b"`"
    for b in name:
        if b in b"`\\":
            out += b"\\" + bytes([b])
        elif b >= 0x80 and r.random() < 0.3:
            out += b"\\x%02x" % b
        else:
            out += bytes([b])
    return out + b"`"


def string_text(r, data, wildcards):
    quote = b'"' if r.random() < 0.8 else b"'"
    out = quote
    for b in data:
        c = bytes([b])
        if c == quote or c == b"\\":
            out += b"\\" + c
        elif c in (b"*", b"?") and wildcards:
            out += b"\\" + c
        elif c == b"\n":
            out += b"\\n" if r.random() < 0.5 else c
        elif c == b"\0":
            out += b"\\0"
        elif b >= 0x80 and r.random() < 0.2:
            out += b"\\x%02x" % b
        else:
            out += c
    if wildcards and r.random() < 0.4:
        # Wildcards where the text has room for them.
        cut = r.randint(1, len(out) - 1) if len(out) > 1 else 1
        out = out[:cut] + r.choice([b"*", b"?", b"*"]) + out[cut:]
    return out + quote


SEEN = None


def int_literal(r):
    if SEEN is not None and SEEN.integers and r.random() < 0.5:
        value = r.choice(sorted(SEEN.integers))
        if -2 ** 63 <= value <= 2 ** 64 - 1:
            return b"0x%x" % value if value >= 0 and r.random() < 0.1 else b"%d" % value
    value = r.choice([0, 1, -1, 10, 42, 255, 256, -128, 32767, -32768, 2 ** 31 - 1, -2 ** 31,
                      2 ** 32 - 1, 2 ** 63 - 1, -2 ** 63, 2 ** 64 - 1, 2 ** 63, 4096, 2 ** 40,
                      NOW, TODAY, 65534, 1000, 2 ** 31])
    if value >= 0 and r.random() < 0.15:
        return b"0x%x" % value
    return b"%d" % value


def decimal_literal(r):
    if SEEN is not None and SEEN.reals and r.random() < 0.5:
        value = r.choice(sorted(SEEN.reals, key=repr))
        if value == value and abs(value) != float("inf"):
            text = repr(value)
            return (text if "." in text or "e" in text else text + ".0").encode()
    return r.choice([b"0.1", b"1.5", b"-0.0", b"1e300", b"2.5e-3", b"1.8446744073709552e19",
                     b"9007199254740993.0", b"16777217.0", b"42.0", b"3.4028234663852886e38",
                     b"9.223372036854775807e18", b"1E3", b"10.5"])


def time_literal(r):
    base = r.choice([b"now", b"today", b'date("2024-05-01")', b"date(2024-05-01T10:00Z)",
                     b'date("2024-04-24T10:00:00+00:00")', b'date("1714557600")',
                     b'date("2024/05/01, 10:00:00")', b"date(1970-01-01)",
                     b'date("2038-01-19T03:14:08Z")', b'date("1901-12-13T20:45:52Z")',
                     b"date( 2024-05-01 )"])
    for _ in range(r.choice([0, 0, 1, 2])):
        base += blank(r) + r.choice([b"-", b"+"]) + blank(r) + b"%d%s" % (
            r.choice([0, 1, 7, 24, 60]), r.choice([b"s", b"m", b"h", b"d", b"w"]))
    return base


def typed_literal(r):
    return r.choice([b"LONG(42)", b"LONG(-2147483648)", b"ULLG(18446744073709551615)",
                     b"LLNG(-9223372036854775808)", b"FLOT(0.1)", b"DBLE(0.1)", b"FLOT(1.5)",
                     b"DBLE(1e300)", b"TIME(0)", b'TIME("2024-05-01T10:00Z")', b'CSTR("report")',
                     b'MIMS("text/plain")', b"BOOL(true)", b"BOOL(1)", b"RAWT(x'')",
                     b"SHRT(-32768)", b"UBYT(255)", b"LONG(x'2a000000')", b'RAWT("report")',
                     b"ULNG(0xffffffff)", b"BYTE(-1)", b"DBLE(16777217)", b'ABCD("report")'])


def seen_text(r):
    if SEEN is not None and SEEN.texts and r.random() < 0.6:
        text = r.choice(sorted(SEEN.texts))
        return text.upper() if r.random() < 0.2 else text
    return rand_text(r)


def any_value(r, wildcards):
    kind = r.random()
    if kind < 0.25:
        return int_literal(r)
    if kind < 0.35:
        return decimal_literal(r)
    if kind < 0.65:
        return string_text(r, seen_text(r), wildcards)
    if kind < 0.72:
        data = r.choice([b"", b"\x2a\0\0\0", b"report", b"\xff\xfe", b"\0", b"text/plain\0"])
        return b"x'" + data.hex().encode() + b"'"
    if kind < 0.82:
        return time_literal(r)
    if kind < 0.95:
        return typed_literal(r)
    return r.choice([b"true", b"false"])


def regex_text(r):
    def atom():
        pick = r.random()
        if pick < 0.5:
            return r.choice([b"a", b"e", b"r", b"o", b"t", b"p", b" ", b"1", b"\xc3\xa9", b"/"])
        if pick < 0.65:
            return b"."
        if pick < 0.8:
            return r.choice([b"[aeiou]", b"[^a-m]", b"[0-9]", b"[a-z]"])
        return b"(" + sequence(1) + b"|" + sequence(1) + b")"

    def sequence(depth):
        out = b""
        for _ in range(r.randint(1, 3)):
            out += atom() if depth < 2 else r.choice([b"a", b"o", b"."])
            if r.random() < 0.3:
                out += r.choice([b"*", b"+", b"?", b"{1,2}"])
        return out

    text = sequence(0)
    if r.random() < 0.3:
        text = b"^" + text
    if r.random() < 0.3:
        text += b"$"
    return b'"' + text.replace(b'"', b'\\"') + b'"'


def modifiers(r):
    if r.random() < 0.6:
        return b""
    letters = r.sample([b"c", b"d", b"w"], r.randint(1, 3))
    return b"[" + b"".join(letters) + b"]"


def subject(r):
    pick = r.random()
    if pick < 0.8:
        pool = SEEN.names if SEEN is not None and r.random() < 0.8 else \
            TYPED_NAMES + RAW_NAMES + EXTRA_NAMES
        return name_text(r, r.choice(pool))
    return r.choice([b"{P*}", b"{*}", b"{user.*}", b"{Date?sent}", b"{*a*}", b"{user.beos.*}",
                     b"{raw.*}", b"{T\\*}", b"{*e}"])


def neighbour_test(r):
    """A comparison of an attribute that some file has with its own value or one next to it."""
    name, kind, value = r.choice(SEEN.values)
    op = r.choice([b"==", b"!=", b"<", b"<=", b">", b">="])
    if kind in ("integer", "time"):
        literal = value + r.choice([-1, 0, 0, 1])
        if not -2 ** 63 <= literal <= 2 ** 64 - 1:
            literal = value
        text = b"%d" % literal
        if kind == "time" and r.random() < 0.3:
            text = b'date("%d")' % literal
    elif kind == "float":
        if value != value or abs(value) == float("inf"):
            text = r.choice([b"0.0", b"1e300", b"-1e300", b"0", b"1.5"])
        else:
            text = repr(value).encode()
            if r.random() < 0.3 and value == int(value) and abs(value) < 2 ** 64:
                text = b"%d" % (int(value) + r.choice([-1, 0, 1]))
            elif b"." not in text and b"e" not in text:
                text += b".0"
    else:
        op = r.choice([b"==", b"!=", b"<", b"~", b"==", b"=="])
        pick = r.random()
        if pick < 0.3 and value:
            # A character, not a byte, stands for ? and a run of them for *.
            at = r.randrange(len(value))
            wild = r.choice(["?", "*"])
            data = (value[:at].encode("utf-8", "surrogateescape") + wild.encode() +
                    value[at + 1:].encode("utf-8", "surrogateescape"))
            escaped = string_text(r, data.replace(wild.encode(), b"\0"), True)
            return name_text(r, name) + blank(r) + b"==" + modifiers(r) + blank(r) + \
                escaped.replace(b"\\0", wild.encode())
        if pick < 0.5:
            words = oracle.split_words(value)
            if words:
                word = r.choice(words).encode("utf-8", "surrogateescape")
                return name_text(r, name) + blank(r) + r.choice([b"==[w]", b"~[w]", b"==[cw]"]) + \
                    blank(r) + string_text(r, word, False)
        if pick < 0.6 and "," in value:
            item = r.choice(value.split(",")).encode("utf-8", "surrogateescape")
            return b"has(" + name_text(r, name) + b", " + string_text(
                r, item.strip() if r.random() < 0.7 else item, False) + b")"
        changed = r.choice([value, value, value.upper(), value.lower(), value.casefold()])
        data = changed.encode("utf-8", "surrogateescape")
        text = string_text(r, data, op in (b"==", b"!="))
        if op in (b"==", b"!=", b"~"):
            op += modifiers(r)
    return name_text(r, name) + blank(r) + op + blank(r) + text


def attribute_test(r):
    if SEEN is not None and SEEN.values and r.random() < 0.4:
        return neighbour_test(r)
    s = subject(r)
    pick = r.random()
    if pick < 0.1:
        return s
    if pick < 0.5:
        op = r.choice([b"==", b"!=", b"<", b"<=", b">", b">="])
        mods = modifiers(r) if op in (b"==", b"!=") else b""
        return s + blank(r) + op + mods + blank(r) + any_value(r, op in (b"==", b"!="))
    if pick < 0.58:
        items = [any_value(r, True) for _ in range(r.randint(0, 3))]
        mods = modifiers(r)
        return s + b" in" + (mods + b" " if mods else blank(r)) + b"[" + (b"," + blank(r)).join(
            items) + b"]"
    if pick < 0.7:
        text = seen_text(r)
        if text and r.random() < 0.5:
            cut = r.randint(0, len(text) - 1)
            text = text[cut:cut + r.randint(1, 4)]
        return s + blank(r) + b"~" + modifiers(r) + blank(r) + string_text(r, text, False)
    if pick < 0.77:
        return s + blank(r) + b"=~" + blank(r) + regex_text(r)
    if pick < 0.82:
        return b"has(" + s + b"," + blank(r) + string_text(r, r.choice(
            [b"urgent", b"a", b"b", b"c", b""]), False) + b")"
    if pick < 0.88:
        return b"size(" + s + b")" + blank(r) + r.choice([b"==", b">", b"<=", b"!="]) + \
            blank(r) + r.choice([b"0", b"1", b"4", b"8", b"3"])
    if pick < 0.94:
        codes = [b"LONG", b"CSTR", b"RAWT", b"TIME", b'"MIMS"', b"0x4c4f4e47", b"DBLE"]
        if r.random() < 0.7:
            return b"type(" + s + b")" + blank(r) + r.choice([b"==", b"!="]) + blank(r) + \
                r.choice(codes)
        return b"type(" + s + b") in [" + b", ".join(r.sample(codes, 2)) + b"]"
    return b"inrange(" + s + b", " + any_value(r, False) + b", " + any_value(r, False) + b")"


def fact_test(r):
    fact = r.choice([b"@name", b"@path", b"@type", b"@size", b"@mtime", b"@uid"])
    if fact in (b"@name", b"@path"):
        op = r.choice([b"==", b"!=", b"~", b"<", b"in", b"=~"])
        if op == b"=~":
            return fact + b" =~ " + regex_text(r)
        text = string_text(r, r.choice([b"report.txt", b"*.txt", b"*.TXT", b"r", b"d1/*",
                                        "é".encode(), b"x\xff", b"*"]), op != b"~" and op != b"<")
        if op == b"in":
            return fact + b" in [" + text + b"]"
        return fact + b" " + op + (modifiers(r) if op in (b"==", b"~") else b"") + b" " + text
    if fact == b"@type":
        if r.random() < 0.3:
            return b"@type in [f, d]"
        return b"@type " + r.choice([b"==", b"!="]) + b" " + r.choice(list(b"fdlpscb")).to_bytes(
            1, "big")
    op = r.choice([b"==", b"!=", b"<", b"<=", b">", b">="])
    if fact == b"@mtime":
        value = time_literal(r) if r.random() < 0.8 else int_literal(r)
        if r.random() < 0.1:
            return b"inrange(@mtime, " + time_literal(r) + b", " + time_literal(r) + b")"
        return fact + b" " + op + b" " + value
    if r.random() < 0.1:
        return b"inrange(" + fact + b", " + int_literal(r) + b", " + int_literal(r) + b")"
    return fact + b" " + op + b" " + int_literal(r)


def expression(r, depth=0):
    pick = r.random()
    if depth > 3 or pick < 0.45 or (depth == 0 and r.random() < 0.5):
        if r.random() < 0.03:
            return r.choice([b"true", b"false"])
        return fact_test(r) if r.random() < 0.25 else attribute_test(r)
    if pick < 0.8:
        joiner = r.choice([b"&&", b"||", b"and", b"or"])
        parts = [expression(r, depth + 1) for _ in range(r.randint(2, 4))]
        spaced = [b" " + joiner + b" ", b"  " + joiner + b"\t"]
        if joiner in (b"&&", b"||"):
            spaced.append(joiner)
        return r.choice(spaced).join(parts)
    if pick < 0.9:
        return r.choice([b"!", b"not ", b"! "]) + b"(" + expression(r, depth + 1) + b")"
    return b"(" + blank(r) + expression(r, depth + 1) + blank(r) + b")"


def mutate(r, query):
    pick = r.random()
    at = r.randint(0, len(query))
    if pick < 0.4 and query:
        at = min(at, len(query) - 1)
        return query[:at] + query[at + 1:]
    if pick < 0.8:
        return query[:at] + r.choice([b"(", b")", b"&", b"|", b"[", b"]", b",", b'"', b"'", b"`",
                                      b"{", b"}", b"\\", b"x", b"1", b"-", b"=", b"@", b".",
                                      b"!", b" and", b"in"]) + query[at:]
    return query[:at]


# ---------------------------------------------------------------------------------------------

def expected(tree, files):
    out = []
    for path, facts, attrs in files:
        file = oracle.File(path, facts)
        file.attrs = [(n, None if c is None else int.from_bytes(c.encode(), "big"), d)
                      for n, c, d in attrs]
        value = oracle.evaluate(tree, file, oracle.Clock(NOW, TODAY))
        out.append("E" if value == "E" else "1" if value else "0")
    return "".join(out)


def run_round(program, r, file_count, query_count, work):
    global SEEN
    seen = Seen(r)
    files = [gen_file(r, i, seen) for i in range(file_count)]
    SEEN = seen
    queries = [expression(r) for _ in range(query_count)]
    refused = []
    while len(refused) < query_count // 4:
        mutated = mutate(r, r.choice(queries))
        if b"=~" not in mutated:
            refused.append(mutated)
    queries += refused
    rows_path = os.path.join(work, "rows.jsonl")
    queries_path = os.path.join(work, "queries.jsonl")
    with open(rows_path, "w", encoding="utf-8") as out:
        out.write("\n".join(rows_of(files)) + "\n")
    with open(queries_path, "w", encoding="utf-8") as out:
        for query in queries:
            out.write(json.dumps(query.decode("utf-8", "surrogateescape")) + "\n")
    env = dict(os.environ, TZ="UTC")
    result = subprocess.run([program, rows_path, queries_path, "--now", str(NOW), "--today",
                             str(TODAY)], capture_output=True, env=env, check=False)
    if result.returncode != 0:
        sys.exit(f"query_match failed ({result.returncode}): {result.stderr.decode()}")
    got = result.stdout.decode().split("\n")[:-1]
    if len(got) != len(queries):
        sys.exit(f"query_match answered {len(got)} of {len(queries)} queries")
    differences = []
    pairs = 0
    parsed = 0
    for query, line in zip(queries, got):
        try:
            tree = oracle.parse(query)
            want = expected(tree, files)
            parsed += 1
            pairs += len(files)
        except oracle.ParseError as error:
            want = f"error {error.position}"
        if want != line:
            differences.append((query, want, line))
    return files, differences, pairs, parsed, len(queries)


def show_difference(files, query, want, got):
    print(f"query: {query!r}")
    print(f"  oracle: {want}")
    print(f"  C++:    {got}")
    if not want.startswith("error") and not got.startswith("error"):
        for i, (a, b) in enumerate(zip(want, got)):
            if a != b:
                path, facts, attrs = files[i]
                print(f"  file {i} {path!r} {facts}: oracle {a}, C++ {b}")
                for name, code, data in attrs:
                    print(f"    {name!r} {code} {data!r}")
                break


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--files", type=int, default=40)
    parser.add_argument("--queries", type=int, default=80)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    seed = args.seed
    started = time.time()
    total_pairs = 0
    total_queries = 0
    total_parsed = 0
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        for round_number in range(args.rounds):
            r = random.Random(seed + round_number)
            files, differences, pairs, parsed, queries = run_round(
                args.program, r, args.files, args.queries, work)
            total_pairs += pairs
            total_queries += queries
            total_parsed += parsed
            for query, want, got in differences[:5]:
                show_difference(files, query, want, got)
            failed += len(differences)
    print(f"seed {seed}: {total_queries} queries ({total_parsed} parsed), {total_pairs} (file, "
          f"query) pairs, {failed} differences, {time.time() - started:.1f} s")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
