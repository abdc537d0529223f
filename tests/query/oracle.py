"""An evaluator of the query language of `sorv_attr find`, written apart from the C++ one
(query/) from the grammar and the rules of query/grammar.ebnf, to compare with it.

It parses a query (or gives the byte position at which it stops), and evaluates it on files
given as the JSON rows of `sorv_attr list -R --json -l`: each attribute by its shown name, its
type code and its stored bytes (base64). Files themselves come as rows {"file": PATH, "type":
"f", "size": N, "mtime": S, "mtime_nsec": N, "uid": N} before the rows of their attributes, so
that files without attributes and the file tests are known too.

Usage: oracle.py QUERY ROWS [--now SECONDS] [--today SECONDS]
prints the paths of the files that match, one per line ("E PATH" where a read failed). Dates
without a zone are read in UTC.
"""
import base64
import calendar
import json
import math
import os
import re
import struct
import sys
import unicodedata

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "query"))
from unicode_tables import COVERED  # noqa: E402  (the blocks that folding covers)

MAX_DEPTH = 64
BLANKS = " \t\n\r"


class ParseError(Exception):
    def __init__(self, position, message):
        super().__init__(message)
        self.position = position


# ---------------------------------------------------------------------------------------------
# Text: characters are code points of valid UTF-8, or single bytes that are no part of it, which
# Python's "surrogateescape" turns into U+DC80 to U+DCFF.

def chars(data):
    return data.decode("utf-8", "surrogateescape")


def stray(c):
    return 0xDC80 <= ord(c) <= 0xDCFF


def covered(cp):
    return any(first <= cp <= last for first, last in COVERED)


def fold_char(c):
    return c if stray(c) or not covered(ord(c)) else c.casefold()


def strip_char(c):
    if stray(c) or not covered(ord(c)):
        return c
    return "".join(d for d in unicodedata.normalize("NFD", c)
                   if not unicodedata.category(d).startswith("M"))


def transform(text, fold, strip):
    out = []
    for c in text:
        seq = c
        if strip:
            seq = strip_char(seq)
        if fold:
            seq = "".join(fold_char(x) for x in seq)
            if strip:
                seq = "".join(strip_char(x) for x in seq)
        out.append(seq)
    return "".join(out)


def word_char(c):
    if stray(c):
        return True
    cp = ord(c)
    if cp < 0x80:
        return c.isascii() and c.isalnum()
    return not (cp <= 0xBF or cp in (0xD7, 0xF7) or 0x2000 <= cp <= 0x206F or
                0x3000 <= cp <= 0x303F)


def split_words(text):
    words, current = [], None
    for c in text:
        if word_char(c):
            current = (current or "") + c
        else:
            if current is not None:
                words.append(current)
            current = None
    if current is not None:
        words.append(current)
    return words


# A pattern is a list of pieces: ("t", text) for text (a str of characters) and ("?",), ("*",).

def pattern_items(pattern):
    items = []
    for piece in pattern:
        if piece[0] == "t":
            items.extend(("c", c) for c in piece[1])
        else:
            items.append((piece[0],))
    return items


def glob_match(pattern, text):
    items = pattern_items(pattern)
    # reach[j]: the first j characters of the text are matched by the items so far.
    reach = [True] + [False] * len(text)
    for item in items:
        new = [False] * (len(text) + 1)
        if item[0] == "*":
            seen = False
            for j in range(len(text) + 1):
                seen = seen or reach[j]
                new[j] = seen
        else:
            for j in range(len(text)):
                if reach[j] and (item[0] == "?" or text[j] == item[1]):
                    new[j + 1] = True
        reach = new
    return reach[len(text)]


def pattern_words(pattern):
    words, current = [], None
    for item in pattern_items(pattern):
        if item[0] == "c" and not word_char(item[1]):
            if current is not None:
                words.append(current)
            current = None
            continue
        current = current or []
        if item[0] == "c":
            if current and current[-1][0] == "t":
                current[-1] = ("t", current[-1][1] + item[1])
            else:
                current.append(("t", item[1]))
        else:
            current.append(item)
    if current is not None:
        words.append(current)
    return words


def words_match(patterns, words):
    if not patterns:
        return True
    for first in range(len(words) - len(patterns) + 1):
        if all(glob_match(p, w) for p, w in zip(patterns, words[first:])):
            return True
    return False


def fold_pattern(pattern, fold, strip):
    return [("t", transform(p[1], fold, strip)) if p[0] == "t" else p for p in pattern]


# ---------------------------------------------------------------------------------------------
# Names, as sorv_attr shows them.

def namespaced(name):
    """Whether the name begins with lower-case letters or digits and a dot."""
    return re.match(rb"[a-z0-9]+\.", name) is not None


def kernel_name(name):
    """The kernel name of a shown name (bytes), or None when no attribute is shown so."""
    if name.startswith(b"raw."):
        rest = name[4:]
        if (namespaced(rest) and not rest.startswith(b"raw.")) or not rest:
            return None
        return rest
    if namespaced(name):
        return name
    return b"user.beos." + name


def shown_candidates(kernel):
    """The names under which an attribute of this kernel name may be shown: as typed, when the
    name can be, and as raw."""
    typed = None
    if kernel.startswith(b"user.beos.") and not namespaced(kernel[10:]) and len(kernel) > 10:
        typed = kernel[10:]
    raw = kernel if namespaced(kernel) and not kernel.startswith(b"raw.") else b"raw." + kernel
    return typed, raw


# ---------------------------------------------------------------------------------------------
# The parser.

FACTS = ["name", "path", "type", "size", "mtime", "uid"]
FUNCTIONS = ["has", "size", "type", "inrange"]
KEYWORDS = ["and", "or", "not", "in", "true", "false"]
OPS = ["==", "!=", "<=", ">=", "=~", "<", ">", "~"]
INTEGER_TYPES = {b"BOOL": (1, False), b"BYTE": (1, True), b"SHRT": (2, True),
                 b"LONG": (4, True), b"LLNG": (8, True), b"UBYT": (1, False),
                 b"USHT": (2, False), b"ULNG": (4, False), b"ULLG": (8, False)}
STRING_TYPES = [b"CSTR", b"MIME", b"MIMS"]


def is_letter(c):
    return ("a" <= c <= "z") or ("A" <= c <= "Z") or c == "_"


def is_digit(c):
    return "0" <= c <= "9"


def is_hex(c):
    return c != "" and c in "0123456789abcdefABCDEF"


def name_start(c):
    return is_letter(c) or (c != "" and ord(c) >= 0x80)


def name_byte(c):
    return name_start(c) or is_digit(c) or (c != "" and c in ".:/-")


class Parser:
    """Reads the query as a str of one character per byte (latin-1), so that positions are
    byte positions."""

    def __init__(self, text):
        self.s = text
        self.at = 0
        self.bare_end = None

    def peek(self, ahead=0):
        i = self.at + ahead
        return self.s[i] if i < len(self.s) else ""

    def fail(self, at, message):
        raise ParseError(at, message)

    def blanks(self):
        while self.at < len(self.s) and self.s[self.at] in BLANKS:
            self.at += 1

    def bare_name(self):
        if not name_start(self.peek()):
            return ""
        end = self.at + 1
        while end < len(self.s) and name_byte(self.s[end]):
            end += 1
        return self.s[self.at:end]

    def word(self):
        if not is_letter(self.peek()):
            return ""
        end = self.at + 1
        while end < len(self.s) and (is_letter(self.s[end]) or is_digit(self.s[end])):
            end += 1
        return self.s[self.at:end]

    def take(self, word):
        if self.s.startswith(word, self.at):
            self.at += len(word)
            return True
        return False

    def keyword(self, word):
        if self.bare_name() == word:
            self.at += len(word)
            return True
        return False

    # -- the expression

    def query(self):
        self.blanks()
        node = self.disjunction(0)
        self.blanks()
        if self.at < len(self.s):
            self.fail(self.at, "expected &&, || or the end")
        return node

    def disjunction(self, depth):
        children = [self.conjunction(depth)]
        while True:
            before = self.at
            self.blanks()
            if not (self.take("||") or self.keyword("or")):
                self.at = before
                break
            self.blanks()
            children.append(self.conjunction(depth))
        return children[0] if len(children) == 1 else ("or", children)

    def conjunction(self, depth):
        children = [self.unary(depth)]
        while True:
            before = self.at
            self.blanks()
            if not (self.take("&&") or self.keyword("and")):
                self.at = before
                break
            self.blanks()
            children.append(self.unary(depth))
        return children[0] if len(children) == 1 else ("and", children)

    def unary(self, depth):
        start = self.at
        if self.take("!") or self.keyword("not"):
            if depth + 1 > MAX_DEPTH:
                self.fail(start, "too deep")
            self.blanks()
            return ("not", self.unary(depth + 1))
        return self.primary(depth)

    def primary(self, depth):
        start = self.at
        if self.take("("):
            if depth + 1 > MAX_DEPTH:
                self.fail(start, "too deep")
            self.blanks()
            node = self.disjunction(depth + 1)
            self.blanks()
            if not self.take(")"):
                self.fail(self.at, "expected )")
            return node
        name = self.bare_name()
        if name in ("true", "false"):
            self.at += len(name)
            return ("const", name == "true")
        word = self.word()
        if word and len(word) == len(name):
            self.at = start + len(word)
            self.blanks()
            call = self.peek() == "("
            self.at = start
            if call:
                return self.function(word)
        test = {"subject": self.subject(True), "reading": "value", "mods": ""}
        return self.comparison(test, True)

    def function(self, word):
        start = self.at
        if word not in FUNCTIONS:
            self.fail(start, "no such function")
        self.at = start + len(word)
        self.blanks()
        self.take("(")
        self.blanks()
        subject_at = self.at
        subject = self.subject(word == "inrange")
        if subject[0] == "fact" and subject[1] == "type":
            self.fail(subject_at, "inrange takes no @type")
        self.blanks()
        test = {"subject": subject, "reading": "value", "mods": ""}
        if word in ("size", "type"):
            if not self.take(")"):
                self.fail(self.at, "expected )")
            test["reading"] = word
            return self.comparison(test, False)
        if not self.take(","):
            self.fail(self.at, "expected ,")
        self.blanks()
        expect = self.expect_of(test)
        if word == "has":
            test["op"] = "has"
            if self.peek() not in ("\"", "'") or self.peek() == "":
                self.fail(self.at, "expected a text")
            test["values"] = [("string", self.quoted("text")[0], None)]
        else:
            test["op"] = "inrange"
            low = self.value(expect, "text")
            self.blanks()
            if not self.take(","):
                self.fail(self.at, "expected ,")
            self.blanks()
            test["values"] = [low, self.value(expect, "text")]
        self.blanks()
        if not self.take(")"):
            self.fail(self.at, "expected )")
        return ("test", test)

    def subject(self, facts):
        start = self.at
        c = self.peek()
        if c == "@":
            if not facts:
                self.fail(start, "no fact here")
            self.at += 1
            word = self.word()
            if word in FACTS:
                self.at += len(word)
                return ("fact", word)
            self.fail(start, "no such fact")
        if c == "{":
            return ("glob", self.glob())
        if c == "`":
            name = self.backticked()
        else:
            bare = self.bare_name()
            if not bare:
                self.fail(start, "expected a test")
            if bare in KEYWORDS:
                self.fail(start, "a keyword")
            self.at += len(bare)
            name = bare.encode("latin-1")
        kernel = kernel_name(name)
        if kernel is None:
            self.fail(start, "no such name")
        if len(kernel) > 255:
            self.fail(start, "too long")
        return ("name", name)

    def expect_of(self, test):
        if test["reading"] == "size":
            return "integer"
        if test["reading"] == "type":
            return "code"
        subject = test["subject"]
        if subject[0] != "fact":
            return "any"
        return {"name": "text", "path": "text", "type": "filetype", "mtime": "time"}.get(
            subject[1], "integer")

    def comparison(self, test, may_exist):
        before = self.at
        self.blanks()
        start = self.at
        op = None
        for symbol in OPS:
            if self.take(symbol):
                op = symbol
                break
        if op is None and self.keyword("in"):
            op = "in"
        if op is None:
            if not may_exist or test["subject"][0] == "fact":
                self.fail(start, "expected an operator")
            self.at = before
            test["op"] = "exists"
            return ("test", test)
        test["op"] = op
        expect = self.expect_of(test)
        texts = expect in ("any", "text")
        if expect in ("code", "filetype") and op not in ("==", "!=", "in"):
            self.fail(start, "only ==, != and in")
        if not texts and op in ("~", "=~"):
            self.fail(start, "not a text")
        self.modifiers(test, texts)
        self.blanks()
        if op in ("~", "=~"):
            if self.peek() not in ("\"", "'") or self.peek() == "":
                self.fail(self.at, "expected a text")
            value_at = self.at
            data = self.quoted("regex" if op == "=~" else "text")[0]
            if op == "=~":
                if b"\0" in data:
                    self.fail(value_at, "NUL in a regex")
                try:
                    translate_regex(data)
                except re.error:
                    # Only the expressions that Python and POSIX read alike are compared.
                    self.fail(value_at, "not a regular expression")
            test["values"] = [("string", data, None)]
            return ("test", test)
        mode = "text" if op in ("<", "<=", ">", ">=") else "pattern"
        if op != "in":
            test["values"] = [self.value(expect, mode)]
            return ("test", test)
        if not self.take("["):
            self.fail(self.at, "expected [")
        self.blanks()
        test["values"] = []
        if self.take("]"):
            return ("test", test)
        while True:
            test["values"].append(self.value(expect, mode))
            self.blanks()
            if self.take("]"):
                return ("test", test)
            if not self.take(","):
                self.fail(self.at, "expected , or ]")
            self.blanks()

    def modifiers(self, test, texts):
        start = self.at
        if self.peek() != "[":
            return
        s = self.s
        end = start + 1
        while end < len(s) and s[end] in "cdw":
            end += 1
        op = test["op"]
        if op == "in":
            after = end + 1
            while after < len(s) and s[after] in BLANKS:
                after += 1
            if end == start + 1 or end >= len(s) or s[end] != "]" or after >= len(s) or \
                    s[after] != "[":
                return
        elif op not in ("==", "!=", "~"):
            return
        if not texts:
            self.fail(start, "modifiers apply to texts")
        if end >= len(s) or s[end] != "]":
            self.fail(end, "expected ]")
        if end == start + 1:
            self.fail(end, "expected c, d or w")
        test["mods"] = "".join(sorted(set(s[start + 1:end])))
        self.at = end + 1

    # -- values

    def value(self, expect, mode):
        start = self.at
        if expect == "code":
            return self.type_code()
        if expect == "filetype":
            return self.file_type()
        value = self.any_value(mode)
        kind = value[0]
        if expect == "integer" and kind != "integer":
            self.fail(start, "expected an integer")
        if expect == "text" and kind != "string":
            self.fail(start, "expected a text")
        if expect == "time" and kind not in ("integer", "time"):
            self.fail(start, "expected a time")
        return value

    def type_code(self):
        start = self.at
        if self.peek() in ("\"", "'") and self.peek() != "":
            text = self.quoted("text")[0]
        elif is_digit(self.peek()):
            number = self.number()
            text = number[2].encode("latin-1")
            if len(text) < 3 or text[1:2] != b"x" or number[0] == "decimal":
                self.fail(start, "expected a type code")
        else:
            word = self.word()
            if len(word) != 4:
                self.fail(start, "expected a type code")
            self.at = start + 4
            text = word.encode("latin-1")
        code = parse_type_code(text)
        if code is None:
            self.fail(start, "expected a type code")
        return ("code", code)

    def file_type(self):
        start = self.at
        if self.peek() in ("\"", "'") and self.peek() != "":
            text = self.quoted("text")[0]
        else:
            word = self.word()
            self.at = start + len(word)
            text = word.encode("latin-1")
        if len(text) != 1 or text not in b"fdlpscb":
            self.fail(start, "expected a file type")
        return ("filetype", text.decode())

    def any_value(self, mode):
        start = self.at
        c = self.peek()
        if c in ("\"", "'") and c != "":
            data, pattern = self.quoted(mode)
            return ("string", data, pattern)
        if c in ("x", "X") and self.peek(1) == "'":
            return ("bytes", self.hex_bytes())
        if c == "-" or is_digit(c):
            return self.number()
        word = self.word()
        if not word:
            self.fail(start, "expected a value")
        if word in ("true", "false"):
            self.at += len(word)
            return ("bool", 1 if word == "true" else 0)
        if word in ("now", "today"):
            self.at += len(word)
            return ("time", word, self.offsets())
        self.at = start + len(word)
        self.blanks()
        call = self.peek() == "("
        if word == "date":
            if not call:
                self.fail(self.at, "expected (")
            self.at += 1
            self.blanks()
            seconds = self.date()
            self.blanks()
            if not self.take(")"):
                self.fail(self.at, "expected )")
            return ("time", seconds, self.offsets())
        if not call:
            self.fail(start, "expected a value")
        if len(word) != 4:
            self.fail(start, "expected a type code")
        self.at += 1
        self.blanks()
        value = self.typed(word.encode("latin-1"))
        self.blanks()
        if not self.take(")"):
            self.fail(self.at, "expected )")
        return value

    def date(self):
        start = self.at
        if self.peek() in ("\"", "'") and self.peek() != "":
            text = self.quoted("text")[0]
        else:
            end = start
            while end < len(self.s) and self.s[end] not in BLANKS + ")":
                end += 1
            if end == start:
                self.fail(start, "expected a date")
            text = self.s[start:end].encode("latin-1")
            self.at = end
        seconds = parse_time(text)
        if seconds is None:
            self.fail(start, "not a date")
        return seconds

    def offsets(self):
        total = 0
        while True:
            before = self.at
            self.blanks()
            sign = self.peek()
            if sign not in ("+", "-") or sign == "":
                self.at = before
                return total
            self.at += 1
            self.blanks()
            start = self.at
            if not is_digit(self.peek()):
                self.fail(start, "expected a duration")
            digits = ""
            while is_digit(self.peek()):
                digits += self.peek()
                self.at += 1
            units = {"s": 1, "m": 60, "h": 3600, "d": 86400, "w": 604800}
            unit = self.peek()
            if unit == "" or unit not in units:
                self.fail(self.at, "expected a unit")
            self.at += 1
            if self.continues_number(self.peek()):
                self.fail(self.at, "expected the end of the duration")
            seconds = int(digits) * units[unit]
            if int(digits) > 2 ** 63 - 1 or seconds > 2 ** 63 - 1:
                self.fail(start, "duration out of range")
            total += seconds if sign == "+" else -seconds
            if abs(total) > 2 ** 63 - 1:
                self.fail(start, "offsets out of range")

    @staticmethod
    def continues_number(c):
        return c != "" and (is_letter(c) or is_digit(c) or c == ".")

    def number(self):
        """("integer", value, text) or ("decimal", value, text)."""
        s = self.s
        start = self.at
        negative = self.take("-")
        if not is_digit(self.peek()):
            self.fail(start, "expected a value")
        hexadecimal = self.peek() == "0" and self.peek(1) in ("x", "X") and \
            self.peek(1) != "" and is_hex(self.peek(2))
        decimal = False
        digits = self.at + (2 if hexadecimal else 0)
        end = digits
        if hexadecimal:
            while end < len(s) and is_hex(s[end]):
                end += 1
        else:
            while end < len(s) and is_digit(s[end]):
                end += 1
            if end + 1 < len(s) and s[end] == "." and is_digit(s[end + 1]):
                decimal = True
                end += 2
                while end < len(s) and is_digit(s[end]):
                    end += 1
            if end < len(s) and s[end] in "eE":
                exponent = end + 1
                if exponent < len(s) and s[exponent] in "+-":
                    exponent += 1
                if exponent < len(s) and is_digit(s[exponent]):
                    decimal = True
                    end = exponent
                    while end < len(s) and is_digit(s[end]):
                        end += 1
        if end < len(s) and self.continues_number(s[end]):
            self.fail(end, "expected the end of the number")
        self.at = end
        text = s[start:end]
        if decimal:
            value = float(text)
            if math.isinf(value):
                self.fail(start, "out of range")
            return ("decimal", value, text)
        magnitude = int(s[digits:end], 16 if hexadecimal else 10)
        if magnitude > 2 ** 64 - 1 or (negative and magnitude > 2 ** 63):
            self.fail(start, "out of range")
        return ("integer", -magnitude if negative else magnitude, text)

    def typed(self, code):
        start = self.at
        c = self.peek()
        if c in ("\"", "'") and c != "":
            inner = ("string", self.quoted("text")[0], None)
        elif c in ("x", "X") and self.peek(1) == "'":
            inner = ("bytes", self.hex_bytes())
        elif c == "-" or is_digit(c):
            inner = self.number()
        elif self.word() in ("true", "false"):
            word = self.word()
            self.at += len(word)
            inner = ("bool", 1 if word == "true" else 0)
        else:
            self.fail(start, "expected the value of a typed literal")
        kind = inner[0]
        if kind == "bytes":
            return ("typed", inner, code)
        if code in INTEGER_TYPES:
            width, signed = INTEGER_TYPES[code]
            if kind == "bool" and code == b"BOOL":
                return ("typed", ("integer", inner[1]), code)
            if kind != "integer":
                self.fail(start, "takes an integer")
            value = inner[1]
            bits = width * 8
            low, high = (-(2 ** (bits - 1)), 2 ** (bits - 1) - 1) if signed else (0, 2 ** bits - 1)
            if not low <= value <= high:
                self.fail(start, "out of range")
            return ("typed", ("integer", value), code)
        if code == b"TIME":
            if kind == "string":
                seconds = parse_time(inner[1])
                if seconds is None:
                    self.fail(start, "not a date")
                return ("typed", ("time", seconds, 0), code)
            if kind != "integer":
                self.fail(start, "TIME takes seconds")
            return ("typed", ("integer", inner[1]), code)
        if code in (b"FLOT", b"DBLE"):
            if kind not in ("integer", "decimal"):
                self.fail(start, "takes a number")
            value = float(inner[1]) if kind == "integer" else float(inner[2])
            if code == b"FLOT":
                try:
                    value = struct.unpack("=f", struct.pack("=f", value))[0]
                except OverflowError:
                    self.fail(start, "out of the range of FLOT")
            return ("typed", ("decimal", value), code)
        if kind != "string":
            self.fail(start, "takes a text")
        return ("typed", inner, code)

    # -- words

    def quoted(self, mode):
        """The bytes of a quoted text, and its pattern in pattern mode."""
        s = self.s
        quote = s[self.at]
        self.at += 1
        data = bytearray()
        pattern = []

        def literal(b):
            data.append(b)
            if pattern and pattern[-1][0] == "t":
                pattern[-1] = ("t", pattern[-1][1] + bytes([b]))
            else:
                pattern.append(("t", bytes([b])))

        while True:
            if self.at >= len(s):
                self.fail(len(s), "unterminated text")
            c = s[self.at]
            if c == quote:
                self.at += 1
                break
            if c != "\\":
                if mode == "pattern" and c in "*?":
                    data.append(ord(c))
                    pattern.append((c,))
                else:
                    literal(ord(c))
                self.at += 1
                continue
            nxt = self.peek(1)
            if mode == "regex":
                if self.at + 1 >= len(s):
                    self.fail(len(s), "unterminated text")
                if nxt != quote:
                    data.append(ord("\\"))
                data.append(ord(nxt))
                self.at += 2
                continue
            if nxt == "x":
                if not (is_hex(self.peek(2)) and is_hex(self.peek(3))):
                    self.fail(self.at, "bad \\x")
                literal(int(s[self.at + 2:self.at + 4], 16))
                self.at += 4
                continue
            if self.at + 1 >= len(s):
                self.fail(len(s), "unterminated text")
            escapes = {"\\": "\\", "\"": "\"", "'": "'", "n": "\n", "t": "\t", "r": "\r",
                       "0": "\0", "*": "*", "?": "?"}
            if nxt not in escapes:
                self.fail(self.at, "unknown escape")
            literal(ord(escapes[nxt]))
            self.at += 2
        pattern = [(p[0], chars(p[1])) if p[0] == "t" else p for p in pattern]
        return bytes(data), (pattern if mode == "pattern" else None)

    def backticked(self):
        s = self.s
        start = self.at
        self.at += 1
        name = bytearray()
        while True:
            if self.at >= len(s):
                self.fail(len(s), "unterminated name")
            c = s[self.at]
            if c == "`":
                self.at += 1
                break
            if c == "\0":
                self.fail(self.at, "NUL in a name")
            if c != "\\":
                name.append(ord(c))
                self.at += 1
                continue
            nxt = self.peek(1)
            if nxt in ("`", "\\") and nxt != "":
                name.append(ord(nxt))
                self.at += 2
            elif nxt == "x":
                if not (is_hex(self.peek(2)) and is_hex(self.peek(3))):
                    self.fail(self.at, "bad \\x")
                byte = int(s[self.at + 2:self.at + 4], 16)
                if byte == 0:
                    self.fail(self.at, "NUL in a name")
                name.append(byte)
                self.at += 4
            else:
                self.fail(self.at, "unknown escape")
        if not name:
            self.fail(start, "empty name")
        return bytes(name)

    def glob(self):
        s = self.s
        start = self.at
        self.at += 1
        pattern = []

        def literal(b):
            if pattern and pattern[-1][0] == "t":
                pattern[-1] = ("t", pattern[-1][1] + bytes([b]))
            else:
                pattern.append(("t", bytes([b])))

        while True:
            if self.at >= len(s):
                self.fail(len(s), "unterminated pattern")
            c = s[self.at]
            if c == "}":
                self.at += 1
                break
            if c in "*?":
                pattern.append((c,))
                self.at += 1
                continue
            if c != "\\":
                literal(ord(c))
                self.at += 1
                continue
            nxt = self.peek(1)
            if nxt != "" and nxt in "}\\*?":
                literal(ord(nxt))
                self.at += 2
            elif nxt == "x":
                if not (is_hex(self.peek(2)) and is_hex(self.peek(3))):
                    self.fail(self.at, "bad \\x")
                literal(int(s[self.at + 2:self.at + 4], 16))
                self.at += 4
            else:
                self.fail(self.at, "unknown escape")
        if not pattern:
            self.fail(start, "empty pattern")
        return [(p[0], chars(p[1])) if p[0] == "t" else p for p in pattern]

    def hex_bytes(self):
        s = self.s
        self.at += 2
        digits = ""
        while self.at < len(s) and is_hex(s[self.at]):
            digits += s[self.at]
            self.at += 1
        if self.at >= len(s) or s[self.at] != "'":
            self.fail(self.at, "expected '")
        if len(digits) % 2:
            self.fail(self.at, "odd digits")
        self.at += 1
        return bytes.fromhex(digits)


def parse_type_code(text):
    if len(text) > 2 and text[:2] == b"0x":
        digits = text[2:]
        if len(digits) > 8 or not all(chr(d) in "0123456789abcdefABCDEF" for d in digits):
            return None
        return int(digits, 16)
    if len(text) != 4 or not all(0x20 <= b <= 0x7E for b in text):
        return None
    return int.from_bytes(text, "big")


def days_in_month(year, month):
    return calendar.monthrange(year, month)[1] if year > 0 else \
        [31, 29 if (year % 4 == 0 and year % 100 != 0) or year % 400 == 0 else 28, 31, 30, 31,
         30, 31, 31, 30, 31, 30, 31][month - 1]


def parse_time(text):
    """Seconds since 1970 of a date as the codec reads it, local time being UTC; None when it
    names no time."""
    try:
        t = text.decode("ascii")
    except UnicodeDecodeError:
        return None
    m = re.fullmatch(r"(-?)([0-9]{1,18})", t)
    if m:
        return -int(m.group(2)) if m.group(1) else int(m.group(2))
    m = re.fullmatch(r"([0-9]{4})/([0-9]{2})/([0-9]{2}), ([0-9]{2}):([0-9]{2}):([0-9]{2})", t)
    zone = None
    if m:
        fields = [int(x) for x in m.groups()]
    else:
        m = re.fullmatch(r"([0-9]{4})-([0-9]{2})-([0-9]{2})(?:[T ]([0-9]{2}):([0-9]{2})"
                         r"(?::([0-9]{2}))?(Z|[+-][0-9]{2}(?::?[0-9]{2})?)?)?", t)
        if not m:
            return None
        fields = [int(x) if x else 0 for x in m.groups()[:6]]
        zone = m.group(7)
    year, month, day, hour, minute, second = fields
    if not (1 <= month <= 12 and 1 <= day <= days_in_month(year, month) and hour <= 23 and
            minute <= 59 and second <= 59):
        return None
    offset = 0
    if zone and zone != "Z":
        hours = int(zone[1:3])
        minutes = int(zone[-2:]) if len(zone) > 3 else 0
        if hours > 23 or minutes > 59:
            return None
        offset = (hours * 3600 + minutes * 60) * (1 if zone[0] == "+" else -1)
    days = days_from_civil(year, month, day)
    return days * 86400 + hour * 3600 + minute * 60 + second - offset


def days_from_civil(year, month, day):
    year -= month <= 2
    era = (year if year >= 0 else year - 399) // 400
    yoe = year - era * 400
    doy = (153 * (month + (-3 if month > 2 else 9)) + 2) // 5 + day - 1
    doe = yoe * 365 + yoe // 4 - yoe // 100 + doy
    return era * 146097 + doe - 719468


REGEX_PIECE = re.compile(r"\[\^?\]?[^\]]*\]|\\.|.", re.S)


def translate_regex(data):
    """The Python expression of a POSIX extended one of the forms that the tests write: `$`
    ends the text only, and `.` takes a newline too."""
    text = data.decode("latin-1")
    out = []
    for piece in REGEX_PIECE.findall(text):
        out.append(r"\Z" if piece == "$" else piece)
    return re.compile("".join(out).encode("latin-1"), re.S)


def parse(text):
    """The query's tree; ParseError where it does not parse. The text is bytes."""
    return Parser(text.decode("latin-1")).query()


# ---------------------------------------------------------------------------------------------
# Values.

def stored_kind(code, data):
    """("integer", n) ("float", x) ("time", n) ("text", str) ("bytes", None) ("number", None)."""
    name = code.to_bytes(4, "big")
    if name in INTEGER_TYPES:
        width, signed = INTEGER_TYPES[name]
        if len(data) == width:
            return ("integer", int.from_bytes(data, sys.byteorder, signed=signed))
        return ("number", None)
    if name == b"TIME":
        if len(data) in (4, 8):
            return ("time", int.from_bytes(data, sys.byteorder, signed=True))
        return ("number", None)
    if name == b"FLOT" or name == b"DBLE":
        if (name, len(data)) in ((b"FLOT", 4), (b"DBLE", 8)):
            return ("float", struct.unpack("=f" if len(data) == 4 else "=d", data)[0])
        return ("number", None)
    if name in STRING_TYPES:
        text = data[:-1] if data.endswith(b"\0") else data
        return ("text", chars(text)) if b"\0" not in text else ("bytes", None)
    if b"\0" not in data:
        try:
            data.decode("utf-8")
            return ("text", chars(data))
        except UnicodeDecodeError:
            pass
    return ("bytes", None)


def order(a, b):
    if a < b:
        return "<"
    if a > b:
        return ">"
    if a == b:
        return "="
    return "?"


def holds(op, o):
    return {"==": o == "=", "!=": o != "=", "<": o == "<", "<=": o in "<=", ">": o == ">",
            ">=": o in ">="}[op] if o != "?" else op == "!="


INCOMPARABLE = None


def text_equals(text, mods, value):
    kind, data, pattern = value[0], value[1], value[2]
    fold, strip = "c" in mods, "d" in mods
    if pattern is None:
        pattern = [("t", chars(data))]
    folded = transform(text, fold, strip)
    pattern = fold_pattern(pattern, fold, strip)
    if "w" in mods:
        return words_match(pattern_words(pattern), split_words(folded))
    if any(p[0] != "t" for p in pattern):
        return glob_match(pattern, folded)
    return folded == transform(chars(data), fold, strip)


def compare(code, data, op, mods, value):
    """True, False or INCOMPARABLE."""
    if value[0] == "typed":
        if code != int.from_bytes(value[2], "big"):
            return INCOMPARABLE
        inner = value[1]
        if inner[0] == "string":
            inner = ("string", inner[1], None)
        value = inner
    kind, stored = stored_kind(code, data)
    vk = value[0]
    if vk == "bytes":
        return holds(op, order(data, value[1]))
    if vk in ("integer", "decimal", "bool"):
        if kind in ("integer", "time", "float"):
            return holds(op, order(stored, value[1]))
        return INCOMPARABLE
    if vk == "time":
        if kind == "time":
            return holds(op, order(stored, value[1] + value[2]))
        return INCOMPARABLE
    if vk == "string":
        if kind == "text":
            if op in ("==", "!="):
                return text_equals(stored, mods, value) == (op == "==")
            return holds(op, order(stored.encode("utf-8", "surrogateescape"), value[1]))
        if kind == "bytes" and not mods:
            pattern = value[2]
            if op in ("==", "!=") and pattern is not None and any(p[0] != "t" for p in pattern):
                return glob_match(pattern, chars(data)) == (op == "==")
            return holds(op, order(data, value[1]))
        return INCOMPARABLE
    return INCOMPARABLE


class Clock:
    def __init__(self, now=0, today=0):
        self.now = now
        self.today = today


def resolve(value, clock):
    """A time literal's base read from the clock."""
    if value[0] == "time" and isinstance(value[1], str):
        return ("time", clock.now if value[1] == "now" else clock.today, value[2])
    return value


def value_test(test, code, data, clock):
    op, mods = test["op"], test["mods"]
    values = [resolve(v, clock) for v in test.get("values", [])]
    if test["reading"] == "size":
        return number_test(op, values, len(data))
    if test["reading"] == "type":
        equal = any(v[1] == code for v in values)
        return not equal if op == "!=" else equal
    if op == "exists":
        return True
    if op == "in":
        return any(compare(code, data, "==", mods, v) is True for v in values)
    if op == "inrange":
        return compare(code, data, ">=", mods, values[0]) is True and \
            compare(code, data, "<=", mods, values[1]) is True
    if op in ("~", "=~", "has"):
        kind, text = stored_kind(code, data)
        if kind != "text":
            return False
        needle = values[0][1]
        if op == "has":
            items = text.encode("utf-8", "surrogateescape").split(b",")
            return any(item.strip(b" \t") == needle for item in items)
        if op == "=~":
            return translate_regex(needle).search(text.encode("utf-8", "surrogateescape")) \
                is not None
        hay = transform(text, True, "d" in mods)
        want = transform(chars(needle), True, "d" in mods)
        if "w" in mods:
            return words_match(pattern_words([("t", want)]), split_words(hay))
        return want in hay
    return compare(code, data, op, mods, values[0]) is True


def number_test(op, values, number, nanoseconds=0):
    def order_of(v):
        o = order(number, v[1] + (v[2] if v[0] == "time" else 0))
        return ">" if o == "=" and nanoseconds > 0 else o
    if op == "in":
        return any(order_of(v) == "=" for v in values)
    if op == "inrange":
        return holds(">=", order_of(values[0])) and holds("<=", order_of(values[1]))
    return holds(op, order_of(values[0]))


class File:
    def __init__(self, path, facts):
        self.path = path
        self.facts = facts
        # (shown name, type code or None where it cannot be read, bytes)
        self.attrs = []


def fact_test(test, file, clock):
    fact = test["subject"][1]
    op = test["op"]
    values = [resolve(v, clock) for v in test.get("values", [])]
    if fact in ("name", "path"):
        text = file.path if fact == "path" else file.path.rsplit(b"/", 1)[-1]
        return value_test(test, int.from_bytes(b"CSTR", "big"), text, clock)
    if fact == "type":
        equal = any(v[1] == file.facts["type"] for v in values)
        return not equal if op == "!=" else equal
    if fact == "mtime":
        return number_test(op, values, file.facts["mtime"], file.facts["mtime_nsec"])
    return number_test(op, values, file.facts[fact])


def attr_test(test, file, clock):
    """True, False or "E"."""
    subject = test["subject"]
    if subject[0] == "name":
        wanted = subject[1]
        kernel = kernel_name(wanted)
        for name, code, data in file.attrs:
            if code is None and kernel_name(name) == kernel:
                return "E"
            if code is not None and name == wanted:
                return value_test(test, code, data, clock)
        return False
    pattern = subject[1]
    failed = False
    exists = test["op"] == "exists" and test["reading"] == "value"
    for name, code, data in file.attrs:
        if code is None:
            typed, raw = shown_candidates(kernel_name(name))
            as_typed = typed is not None and glob_match(pattern, chars(typed))
            as_raw = glob_match(pattern, chars(raw))
            if not as_typed and not as_raw:
                continue
            if exists and (typed is None or (as_typed and as_raw)):
                return True
            failed = True
            continue
        if glob_match(pattern, chars(name)) and value_test(test, code, data, clock):
            return True
    return "E" if failed else False


def never_holds(test):
    """Whether no value at all can pass the test, which then reads nothing: an empty list, or a
    range whose bounds are the wrong way round in an order that every value comparable with
    both shares."""
    values = test.get("values", [])
    if test["op"] == "in" and not values:
        return True
    if test["op"] != "inrange":
        return False
    low, high = values
    numeric = ("integer", "decimal", "bool")
    if low[0] in numeric and high[0] in numeric:
        return low[1] > high[1]
    if low[0] == high[0] and low[0] in ("string", "bytes"):
        return low[1] > high[1]
    return False


def evaluate(node, file, clock):
    """True, False or "E" where a read that the result depends on failed."""
    kind = node[0]
    if kind == "const":
        return node[1]
    if kind == "not":
        value = evaluate(node[1], file, clock)
        return value if value == "E" else not value
    if kind in ("and", "or"):
        decides = kind == "or"
        failed = False
        for child in node[1]:
            value = evaluate(child, file, clock)
            if value == decides:
                return decides
            failed = failed or value == "E"
        return "E" if failed else not decides
    test = node[1]
    if never_holds(test):
        return False
    if test["subject"][0] == "fact":
        return fact_test(test, file, clock)
    return attr_test(test, file, clock)


def surrogate_bytes(text):
    return text.encode("utf-8", "surrogateescape")


def read_files(lines):
    files = []
    for line in lines:
        row = json.loads(line)
        if "file" in row:
            facts = {"type": row.get("type", "?"), "size": row.get("size", 0),
                     "mtime": row.get("mtime", 0), "mtime_nsec": row.get("mtime_nsec", 0),
                     "uid": row.get("uid", 0)}
            files.append(File(surrogate_bytes(row["file"]), facts))
            continue
        name = surrogate_bytes(row["name"])
        if row.get("type") is None:
            files[-1].attrs.append((name, None, b""))
        else:
            files[-1].attrs.append((name, parse_type_code(row["type"].encode()),
                                    base64.b64decode(row["bytes"])))
    return files


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    clock = Clock()
    for i in range(3, len(argv) - 1, 2):
        setattr(clock, argv[i][2:], int(argv[i + 1]))
    try:
        tree = parse(surrogate_bytes(argv[1]))
    except ParseError as error:
        print(f"error at {error.position}: {error}", file=sys.stderr)
        return 2
    with open(argv[2], encoding="utf-8") as rows:
        for file in read_files(rows):
            value = evaluate(tree, file, clock)
            if value is True:
                sys.stdout.buffer.write(file.path + b"\n")
            elif value == "E":
                sys.stdout.buffer.write(b"E " + file.path + b"\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
