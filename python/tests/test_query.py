"""sorv.Query on real files: each stored type compares as its type, a missing attribute makes a
comparison false as SQL's NULL does, an expression that does not parse tells where, names that
are not UTF-8 reach the file as their bytes, and threads evaluate one query at once."""

import datetime
import errno
import os
import struct
import subprocess
import threading

import pytest

import sorv
from conftest import find_command

UTC = datetime.timezone.utc


@pytest.fixture
def typed(path):
    """A file with one attribute of each kind of type."""
    sorv.set(path, "Pages", 12, type="LONG")
    sorv.set(path, "Big", 2**64 - 1, type="ULLG")
    sorv.set(path, "Low", -2**63, type="LLNG")
    sorv.set(path, "Ratio", 0.1, type="FLOT")
    sorv.set(path, "Half", 0.5)
    sorv.set(path, "Nan", float("nan"))
    sorv.set(path, "Flag", True)
    sorv.set(path, "Sent", datetime.datetime(2024, 5, 1, 10, 0, tzinfo=UTC))
    sorv.set(path, "Title", "Quarterly Report")
    sorv.set(path, "Town", "Straße")
    sorv.set(path, "Blob", b"\x00\xff")
    sorv.set(path, "user.xdg.tags", b"draft, urgent")
    os.setxattr(path, "user.beos.S", b"\x01\x02")
    return path


@pytest.mark.parametrize("expression, expected", [
    ("Pages == 12", True), ("Pages == 12.0", True), ("Pages > 11.5", True), ("Pages < 12", False),
    ("Pages == \"12\"", False), ("inrange(Pages, 12, 12)", True), ("inrange(Pages, 13, 20)", False),
    ("Big == 18446744073709551615", True), ("Big == 18446744073709551614", False),
    ("Big > 9223372036854775807", True), ("Low == -9223372036854775808", True),
    ("Ratio == 0.1", False), ("Ratio == FLOT(0.1)", True), ("Ratio < 0.11", True),
    ("Half == DBLE(0.5)", True), ("Half == 5e-1", True), ("Half == FLOT(0.5)", False),
    ("Nan != 1", True), ("Nan == 0.0", False), ("Nan >= 0 || Nan < 0", False),
    ("Flag == true", True), ("Flag == 1", True), ("Flag == false", False),
    ("Sent == date(\"2024-05-01T10:00Z\")", True), ("Sent > date(1714557599)", True),
    ("Sent == 1714557600", True), ("Pages == date(1970-01-01)", False),
    ("Title == \"Quarterly*\"", True), ("Title == \"quarterly*\"", False),
    ("Title ==[c] \"quarterly*\"", True), ("Title ~ \"REPORT\"", True),
    ("Title =~ \"^Q.*t$\"", True), ("Title ==[w] \"Report\"", True),
    ("Title ==[w] \"report\"", False), ("Title ==[cw] \"report\"", True), ("Title > \"Q\"", True),
    ("Town ==[c] \"STRASSE\"", True), ("Town == \"Stra?e\"", True),
    ("Blob == x'00ff'", True), ("Blob ~ \"x\"", False),
    ("Title == x'517561727465726c79205265706f727400'", True),
    ("has(user.xdg.tags, \"urgent\")", True), ("has(user.xdg.tags, \"urg\")", False),
    ("type(Pages) == LONG", True), ("type(Title) == \"CSTR\"", True), ("size(Big) == 8", True),
    # A kernel name names a typed attribute's extended attribute only where the value is too
    # short for a type code, as sorv.list shows it then.
    ("user.beos.Pages", False), ("user.beos.S == x'0102'", True), ("S", False),
    ("@type == f && @size == 0 && @name == \"f\"", True), ("@type == d", False),
])
def test_each_type_compares_as_its_type(typed, expression, expected):
    assert sorv.Query(expression).matches(typed) is expected


def test_a_missing_attribute_makes_a_comparison_false_as_null_does(typed):
    cases = {
        "Missing": False, "!Missing": True,
        "Missing >= 10": False, "Missing == 10": False, "Missing != 10": False,
        "!(Missing >= 10)": True, "!(Missing == 10)": True, "!(Missing != 10)": True,
        "Missing == 10 || Pages == 12": True, "Missing != 10 && Pages == 12": False,
        "size(Missing) == 0": False, "type(Missing) != LONG": False,
        "{Miss*}": False, "{Pag*} == 12": True, "{T*} ~ \"straße\"": True,
        # A value that cannot be compared with the literal counts as missing.
        "Title > 3": False, "!(Title > 3)": True, "Pages ~ \"1\"": False,
    }
    got = {expression: sorv.Query(expression).matches(typed) for expression in cases}
    assert got == cases


def test_now_and_today_stand_for_the_time_given(typed):
    sent = datetime.datetime(2024, 5, 1, 10, 0, tzinfo=UTC)
    for now, expected in [(sent + datetime.timedelta(days=7), True),
                          (sent + datetime.timedelta(days=7, seconds=1), False),
                          (sent.timestamp() + 7 * 86400, True), (int(sent.timestamp()), True)]:
        assert sorv.Query("Sent >= now-7d", now=now).matches(typed) is expected, now
    assert sorv.Query("Sent < now").matches(typed)
    with pytest.raises(TypeError):
        sorv.Query("Sent < now", now="2024-05-01")


@pytest.mark.parametrize("expression, position, message, shown", [
    ("Pages >=", 8, "expected a value", "  Pages >=\n          ^"),
    ("Pages 10", 6, "expected an operator", "  Pages 10\n        ^"),
    ("", 0, "expected", "  \n  ^"),
    # Positions count characters of a str, and bytes of bytes.
    ("Länge\t== ja", 9, "expected a value", "  Länge?== ja\n           ^"),
    ("Caf\udce9 ==", 7, "expected a value", "  Caf\ufffd ==\n         ^"),
    (b"L\xc3\xa4nge == ja", 10, "expected a value", "  Länge == ja\n           ^"),
    ("a\0b", 1, "expected an operator", "  a?b\n   ^"),
    ("(" * 65 + "a" + ")" * 65, 64, "", None),
])
def test_a_syntax_error_tells_where_it_stopped(expression, position, message, shown):
    with pytest.raises(sorv.QuerySyntaxError) as raised:
        sorv.Query(expression)
    error = raised.value
    assert isinstance(error, ValueError)
    assert (error.pos, error.query) == (position, expression)
    assert error.msg.startswith(message)
    if shown is not None:
        assert str(error) == error.msg + "\n" + shown
    assert sorv.Query("(" * 64 + "a" + ")" * 64).names == ("a",)


def test_a_query_is_a_str_or_bytes(path):
    for given in (None, 1, bytearray(b"a"), os.path):
        with pytest.raises(TypeError):
            sorv.Query(given)


def test_names_are_those_the_query_reads(path):
    cases = [
        ("Pages >= 10 && Title ~ \"report\" && BEOS:TYPE == \"text/*\"",
         ("Pages", "Title", "BEOS:TYPE")),
        ("!(Pages == 1) || size(Pages) > 2 && type(`Date sent`) == TIME", ("Pages", "Date sent")),
        ("user.xdg.tags && raw.x && @size > 0 && {Date*}", ("user.xdg.tags", "raw.x")),
        ("Pages || true", ()), ("false && Pages", ()),
        ("`Caf\\xe9` == 1", ("Caf\udce9",)), ("Caf\udce9 == 1", ("Caf\udce9",)),
    ]
    assert [(e, sorv.Query(e).names) for e, _ in cases] == cases
    query = sorv.Query(b"`Caf\xe9` == 1 && Pages")
    assert (query.names, query.expression) == ((b"Caf\xe9", b"Pages"), b"`Caf\xe9` == 1 && Pages")
    assert repr(sorv.Query("Pages")) == "sorv.Query('Pages')"


def test_names_and_paths_that_are_not_utf8(tmpfs):
    path = os.fsencode(tmpfs) + b"/caf\xe9"
    open(path, "wb").close()
    sorv.set(path, b"Caf\xe9", "au lait")
    os.setxattr(path, b"user.n\xff", b"raw")
    for expression in ("`Caf\\xe9` == \"au lait\"", "Caf\udce9 == \"au *\"",
                       b"`Caf\xe9` ~ \"LAIT\"", "`user.n\\xff` == \"raw\"", "{Caf?} == \"au lait\"",
                       "{user.n?}", "@name == \"caf?\"", "@name == \"caf\udce9\"",
                       b"@name == \"caf\xe9\" && @path == \"*/caf\xe9\""):
        for given in (path, os.fsdecode(path)):
            assert sorv.Query(expression).matches(given), (expression, given)
    assert not sorv.Query("Café == \"au lait\"").matches(path)


def test_facts_come_from_the_stat_given_or_from_lstat(tmpfs, path):
    with open(path, "wb") as file:
        file.write(b"12345")
    os.utime(path, ns=(0, 1714557600_500000000))
    link = os.path.join(tmpfs, "link")
    os.symlink(path, link)
    sorv.set(path, "N", 1)
    query = sorv.Query("@type == f && @size == 5 && @mtime > date(1714557600) && @mtime < "
                       "date(1714557601) && @uid == %d" % os.getuid())
    assert query.matches(path)
    # The link itself, not the file that it points to.
    assert not query.matches(link) and sorv.Query("@type == l").matches(link)
    assert not sorv.Query("N").matches(link)
    assert query.matches(link, stat=os.stat(link))
    entry = next(e for e in os.scandir(tmpfs) if e.name == "f")
    assert query.matches(entry, stat=entry.stat(follow_symlinks=False))
    assert sorv.Query("@type == d && @name == \"*\"").matches(tmpfs + "/")
    before = os.path.join(tmpfs, "before")
    open(before, "wb").close()
    os.utime(before, ns=(0, -1_500_000_000))
    assert sorv.Query("@mtime < date(-1) && @mtime > date(-2)").matches(before)


def test_a_file_that_cannot_be_reached(tmpfs, path):
    missing = os.path.join(tmpfs, "missing")
    for expression in ("Pages", "true", "@size > 0", "@name == \"missing\""):
        with pytest.raises(FileNotFoundError) as raised:
            sorv.Query(expression).matches(missing)
        assert raised.value.filename == missing
    with pytest.raises(NotADirectoryError):
        sorv.Query("Pages").matches(path + "/x")
    with pytest.raises(ValueError):
        sorv.Query("Pages").matches(tmpfs + "/a\0b")


def test_threads_evaluate_one_query_at_once(tmpfs):
    files = []
    for number in range(64):
        each = os.path.join(tmpfs, f"f{number}")
        open(each, "wb").close()
        sorv.set(each, "N", number, type="LONG")
        if number % 3 == 0:
            sorv.set(each, "Title", f"report {number}")
        files.append(each)
    query = sorv.Query("N >= 10 && N < 50 && (Title ~ \"report\" || {X*} || N == 20)")
    expected = [10 <= n < 50 and (n % 3 == 0 or n == 20) for n in range(64)]
    failures = []
    start = threading.Barrier(16)

    def work(offset):
        start.wait()
        try:
            for round in range(20):
                got = [query.matches(files[(i + offset) % 64]) for i in range(64)]
                assert got == expected[offset:] + expected[:offset], round
        except Exception as error:  # noqa: BLE001 - handed to the main thread
            failures.append(error)

    threads = [threading.Thread(target=work, args=(n,)) for n in range(16)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []


def test_matches_agrees_with_the_command_find_on_a_tree(tmpfs):
    command = find_command()
    top = os.fsencode(tmpfs) + b"/tree"
    for number in range(40):
        directory = b"%s/d%d/e%d" % (top, number % 4, number % 3)
        os.makedirs(directory, exist_ok=True)
        each = b"%s/f%d%s" % (directory, number, b"\xff" if number % 7 == 0 else b"")
        with open(each, "wb") as file:
            file.write(b"x" * number)
        sorv.set(each, "N", number - 20, type="LONG" if number % 2 else "LLNG")
        if number % 3:
            sorv.set(each, "Title", "Report %d" % number if number % 5 else "Straße")
        if number % 4 == 0:
            sorv.set(each, "Ratio", number / 8, type="FLOT")
        if number % 6 == 0:
            os.setxattr(each, b"user.n\xff", b"%d" % number)
    sorv.set(top + b"/d1", "N", 5, type="LONG")
    os.symlink(b"d0", top + b"/link")
    os.mkfifo(top + b"/fifo")
    everything = [top]
    for directory, subdirectories, files in os.walk(top):
        everything += [os.path.join(directory, name) for name in subdirectories + files]
    for expression in ["N >= 0", "N != 3 && !Title", "Title ~ \"report\" || Ratio > 2",
                       "!(N < 0) && @type == f", "@type == l || @type == p || @type == d",
                       "Title ==[c] \"STRASSE\"", "{user.n?} && @size > 10",
                       "Ratio == FLOT(0.5) || Ratio == 1.5", "size(Title) > 8",
                       "@name == \"*\udcff\" && N < 10", "type(N) == LONG && N > 0"]:
        found = subprocess.run([command, "find", "-0", expression, top], capture_output=True)
        assert found.returncode in (0, 1) and found.stderr == b"", (expression, found)
        query = sorv.Query(expression)
        matched = sorted(path for path in everything if query.matches(path))
        assert sorted(found.stdout.split(b"\0")[:-1]) == matched, expression


def test_a_read_that_fails_decides_only_where_the_result_depends_on_it(failing):
    path = os.path.join(failing, "f")
    for expression, expected in [("Bad == 1 && Missing", False), ("Bad == 1 || Good", True),
                                 ("Good == 2 && Bad", False), ("!Missing || Bad", True)]:
        assert sorv.Query(expression).matches(path) is expected, expression
    for expression in ("Bad == 1 && Good", "Bad", "!Bad", "Good && (Bad || Missing)"):
        with pytest.raises(OSError) as raised:
            sorv.Query(expression).matches(path)
        error = raised.value
        assert (error.errno, error.filename, error.attribute) == (errno.EIO, path, "Bad")
    with pytest.raises(OSError) as raised:
        sorv.Query("{G*}").matches(os.path.join(failing, "nolist"))
    assert (raised.value.errno, raised.value.attribute) == (errno.EIO, None)
    with pytest.raises(OSError) as raised:
        sorv.Query(b"Bad").matches(os.fsencode(path))
    assert raised.value.attribute == b"Bad"
