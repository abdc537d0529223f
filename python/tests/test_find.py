"""sorv.find on real trees: the paths of sorv_attr find in its order on any number of threads,
the values asked for, names that are not UTF-8, a walk that ends when the loop does, and the
errors of paths and attributes as OSError."""

import errno
import gc
import os
import subprocess

import pytest

import sorv
from conftest import find_command


def threads_now():
    """The threads of this process, the walk's among them."""
    return len(os.listdir("/proc/self/task"))


@pytest.fixture
def tree(tmpfs):
    """A tree of files with typed and plain attributes, names that are not UTF-8, a symbolic
    link and a FIFO: its top as bytes."""
    top = os.fsencode(tmpfs) + b"/tree"
    for number in range(60):
        directory = b"%s/d%d/e%d" % (top, number % 4, number % 3)
        os.makedirs(directory, exist_ok=True)
        each = b"%s/f%d%s" % (directory, number, b"\xff" if number % 7 == 0 else b"")
        with open(each, "wb") as file:
            file.write(b"x" * number)
        sorv.set(each, "N", number - 30, type="LONG" if number % 2 else "LLNG")
        if number % 3:
            sorv.set(each, "Title", "Report %d" % number if number % 5 else "Stra\u00dfe")
        if number % 6 == 0:
            os.setxattr(each, b"user.n\xff", b"%d" % number)
    os.symlink(b"d0", top + b"/link")
    os.mkfifo(top + b"/fifo")
    return top


EXPRESSIONS = ["N >= 0", "N != 3 && !Title", "Title ~ \"report\" || N < -25",
               "@type == l || @type == p || @type == d", "{user.n?} && @size > 10",
               "@name == \"*\udcff\" && N < 10", "true"]


@pytest.mark.parametrize("threads", [1, 16])
def test_find_gives_the_paths_of_the_command_in_its_order(tree, threads):
    command = find_command()
    for expression in EXPRESSIONS:
        found = subprocess.run([command, "find", "-0", "--threads", str(threads), expression,
                                tree, tree + b"/d1"], capture_output=True)
        assert found.returncode == 0 and found.stderr == b"", (expression, found)
        expected = found.stdout.split(b"\0")[:-1]
        hits = [hit.path for hit in sorv.find(expression, tree, tree + b"/d1", threads=threads)]
        assert hits == expected, expression
        # Given as str, each path comes back as os.fsdecode gives it.
        hits = [hit.path for hit in sorv.find(expression, os.fsdecode(tree), threads=threads)]
        assert [os.fsencode(hit) for hit in hits] == found.stdout.split(b"\0")[:-1][
            :len(hits)], expression


def test_values_are_those_of_the_files_that_have_them(tree):
    query = sorv.Query("N >= 20")
    hits = sorv.find(query, tree, values=("N", "Title", b"user.n\xff", "Missing"))
    paths = []
    for hit in hits:
        paths.append(hit.path)
        assert os.fspath(hit) == hit.path
        for name in ("N", "Title", b"user.n\xff", "Missing"):
            try:
                expected = sorv.get(hit.path, name)
            except sorv.NoAttributeError:
                assert name not in hit.values, (hit, name)
            else:
                assert hit.values[name] == expected, (hit, name)
    assert paths == [path for path in (hit.path for hit in sorv.find("true", tree))
                     if query.matches(path) and not os.path.isdir(path)]
    assert len(paths) == 10


def test_breaking_out_ends_the_walk_and_joins_its_threads(tmpfs):
    top = os.path.join(tmpfs, "many")
    for directory in range(20):
        os.makedirs(os.path.join(top, str(directory)))
        for number in range(100):
            open(os.path.join(top, str(directory), str(number)), "wb").close()
    before = threads_now()
    for hit in sorv.find("true", top, threads=8):
        assert threads_now() > before
        break
    # The loop's generator went with the loop.
    assert threads_now() == before
    results = sorv.find("@type == f", top, threads=8)
    assert next(results).path == os.path.join(top, "0", "0")
    results.close()
    assert threads_now() == before
    with pytest.raises(StopIteration):
        next(results)
    with sorv.find("true", top, threads=8) as results:
        next(results)
    assert threads_now() == before
    results = sorv.find("true", top, threads=8)
    next(results)
    del results
    gc.collect()
    assert threads_now() == before
    # A consumer that takes its time holds the walk up without losing a hit.
    assert sum(1 for _ in sorv.find("@type == f", top, threads=8)) == 2000


def told_as_the_command(errors):
    """The lines that sorv_attr find writes to standard error for these errors."""
    return b"".join(b"sorv_attr: %s: %s%s\n" % (
        os.fsencode(error.filename),
        b"" if error.attribute is None else os.fsencode(error.attribute) + b": ",
        os.fsencode(error.strerror)) for error in errors)


def test_a_path_that_cannot_be_read_is_an_oserror_after_the_hits(tree):
    missing = os.path.join(os.fsdecode(tree), "missing")
    results = sorv.find("@type == d", os.fsdecode(tree) + "/d1", missing)
    seen = []
    with pytest.raises(FileNotFoundError) as raised:
        for hit in results:
            seen.append(hit.path)
    assert seen == [hit.path for hit in sorv.find("@type == d", os.fsdecode(tree) + "/d1")]
    error = raised.value
    assert (error.errno, error.filename, error.attribute) == (errno.ENOENT, missing, None)
    assert error.strerror == "No such file or directory"
    # With errors=, each comes in its place among the hits, and the walk goes on.
    told = []
    paths = [tree + b"/d1", tree + b"/missing", tree + b"/d0/e2/f8/", tree + b"/d3"]
    hits = [hit.path for hit in sorv.find("@type == d", *paths, errors=told.append)]
    assert [(error.errno, error.filename) for error in told] == [
        (errno.ENOENT, tree + b"/missing"), (errno.ENOTDIR, tree + b"/d0/e2/f8/")]
    command = subprocess.run([find_command(), "find", "@type == d"] + paths, capture_output=True)
    assert hits == command.stdout.splitlines()
    assert command.stderr == told_as_the_command(told)
    # In its place: after the hits of the paths before it, before those after it.
    order = []
    for hit in sorv.find("true", tree + b"/d1/e0", tree + b"/missing", tree + b"/d1/e1",
                         errors=lambda error: order.append(error.filename)):
        order.append(hit.path)
    assert order.index(tree + b"/missing") == len(os.listdir(tree + b"/d1/e0")) + 1


def test_an_error_that_the_callback_raises_ends_the_walk(tree):
    before = threads_now()

    def stop(error):
        raise KeyError(error.filename)

    with pytest.raises(KeyError):
        list(sorv.find("true", tree + b"/missing", tree, threads=4, errors=stop))
    assert threads_now() == before


def test_an_attribute_that_cannot_be_read(failing):
    for expression in ("Bad == 1 && Good", "Good && Bad", "{G*}"):
        told = []
        hits = [hit.path for hit in sorv.find(expression, failing, errors=told.append)]
        command = subprocess.run([find_command(), "find", expression, failing],
                                 capture_output=True)
        assert command.stdout.decode().splitlines() == hits, expression
        assert command.stderr == told_as_the_command(told), expression
        assert told and all(error.errno == errno.EIO for error in told), expression
    told = []
    list(sorv.find("Good && Bad", failing, errors=told.append))
    assert [(error.filename, error.attribute) for error in told] == [
        (failing, "Bad"), (os.path.join(failing, "f"), "Bad"),
        (os.path.join(failing, "nolist"), "Bad")]
    with pytest.raises(OSError) as raised:
        list(sorv.find(b"Good", os.fsencode(failing), values=["Bad"]))
    assert (raised.value.errno, raised.value.attribute) == (errno.EIO, b"Bad")
    # The FUSE file system is another one below the tmpfs.
    above = os.path.dirname(failing)
    hits = [hit.path for hit in sorv.find("true", above, one_file_system=True)]
    command = subprocess.run([find_command(), "find", "-x", "true", above], capture_output=True)
    assert hits == command.stdout.decode().splitlines()
    assert os.path.join(failing, "f") not in hits


def test_links_are_followed_only_where_asked(tree):
    link = tree + b"/link"
    assert [hit.path for hit in sorv.find("true", link)] == [link]
    followed = [hit.path for hit in sorv.find("true", link, follow=True)]
    assert followed[0] == link and len(followed) == len(list(sorv.find("true", tree + b"/d0")))
    assert all(path.startswith(link + b"/") for path in followed[1:])


def test_what_find_refuses(tree):
    with pytest.raises(sorv.QuerySyntaxError) as raised:
        sorv.find("N >= && Title", tree)
    assert raised.value.pos == 5
    with pytest.raises(TypeError):
        sorv.find("true")
    with pytest.raises(TypeError):
        sorv.find("true", tree, os.fsdecode(tree))
    with pytest.raises(TypeError):
        sorv.find("true", tree, values="Title")
    for threads in (-1, 1025):
        with pytest.raises((ValueError, TypeError)):
            sorv.find("true", tree, threads=threads)
    assert len(list(sorv.find("true", tree, threads=1024))) > 0
    with pytest.raises(ValueError):
        sorv.find("true", tree, values=[""])
    # now and today are those of a Query given.
    assert list(sorv.find(sorv.Query("@mtime < now", now=0), tree)) == []
