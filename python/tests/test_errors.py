"""Failures raise what the os module's calls raise: the OSError subclass of the errno, with the
library's message and the path as given as filename; values raise ValueError with the reason."""

import errno
import os
import pathlib
import subprocess
import threading

import pytest

import sorv
from conftest import kernel


@pytest.mark.parametrize("call", [
    lambda p: sorv.get(p, "N"),
    lambda p: sorv.set(p, "N", 1),
    lambda p: sorv.list(p),
    lambda p: sorv.remove(p, "N"),
    lambda p: sorv.rename(p, "N", "M"),
])
def test_a_missing_file(tmpfs, call):
    for missing, kind, number in [(os.path.join(tmpfs, "missing"), FileNotFoundError, errno.ENOENT),
                                  (pathlib.Path(tmpfs, "missing"), FileNotFoundError,
                                   errno.ENOENT),
                                  (os.fsencode(tmpfs) + b"/missing\xff", FileNotFoundError,
                                   errno.ENOENT)]:
        with pytest.raises(kind) as raised:
            call(missing)
        assert raised.value.errno == number
        assert raised.value.filename is missing


@pytest.mark.parametrize("call", [
    lambda p: sorv.get(p, "N"),
    lambda p: sorv.remove(p, "N"),
    lambda p: sorv.rename(p, "N", "M"),
    lambda p: sorv.File(p)["N"],
])
def test_a_missing_attribute(path, call):
    with pytest.raises(sorv.NoAttributeError) as raised:
        call(path)
    error = raised.value
    assert isinstance(error, OSError) and isinstance(error, KeyError)
    assert (error.errno, error.strerror, error.filename) == (errno.ENODATA, "No such attribute",
                                                             path)
    assert str(error) == f"[Errno {errno.ENODATA}] No such attribute: {path!r}"


def test_a_rename_onto_a_name_that_is_there(path):
    sorv.set(path, "A", 1)
    sorv.set(path, "B", 2)
    with pytest.raises(FileExistsError) as raised:
        sorv.rename(path, "A", "B")
    assert raised.value.errno == errno.EEXIST and raised.value.strerror == "Attribute exists"
    assert (sorv.get(path, "A").py, sorv.get(path, "B").py) == (1, 2)


def test_names_that_no_attribute_has(path):
    for name in ("", "raw.user.x"):
        with pytest.raises(OSError) as raised:
            sorv.get(path, name)
        assert raised.value.errno == errno.EINVAL and raised.value.filename == path
    with pytest.raises(ValueError, match="'' is no attribute name"):
        sorv.set(path, "", "x")
    for call in (lambda: sorv.set(path, "N" * 300, 1), lambda: sorv.set(path, "N" * 300, b""),
                 lambda: sorv.get(path, "N" * 300)):
        with pytest.raises(OSError) as raised:
            call()
        assert raised.value.errno == errno.ENAMETOOLONG and raised.value.filename == path


def test_a_typed_value_under_a_name_with_a_namespace(path):
    message = "'user.x' has a namespace, so it is a kernel attribute and takes only the type RAWT"
    for value, type in [("text", None), (1.5, None), (3, "LONG"), (b"x", "LONG")]:
        with pytest.raises(ValueError) as raised:
            sorv.set(path, "user.x", value, type=type)
        assert str(raised.value) == message
    assert kernel(path) == {}


def test_a_read_only_file_system(tmpfs):
    if os.geteuid() != 0:
        pytest.skip("needs root to mount")
    os.mkdir(os.path.join(tmpfs, "ro"))
    target = os.path.join(tmpfs, "f")
    open(target, "wb").close()
    sorv.set(target, "N", 1)
    mounted = os.path.join(tmpfs, "ro")
    subprocess.run(["mount", "--bind", tmpfs, mounted], check=True)
    raised = []

    def calls():
        inside = os.path.join(mounted, "f")
        assert sorv.get(inside, "N").py == 1
        for call in (lambda: sorv.set(inside, "N", 2), lambda: sorv.remove(inside, "N"),
                     lambda: sorv.rename(inside, "N", "M")):
            try:
                call()
            except OSError as error:
                raised.append((error.errno, error.filename == inside))

    try:
        subprocess.run(["mount", "-o", "remount,bind,ro", mounted], check=True)
        # On a thread of its own: the library keeps the directory of a thread's last path open
        # until the thread ends, and the mount cannot be unmounted while it is open.
        thread = threading.Thread(target=calls)
        thread.start()
        thread.join()
    finally:
        subprocess.run(["umount", mounted], check=True)
    assert raised == [(errno.EROFS, True)] * 3
    assert sorv.get(target, "N").py == 1


def test_permission_denied(path):
    if os.geteuid() != 0:
        pytest.skip("needs root to run as another user")
    sorv.set(path, "N", 1)
    os.chmod(path, 0o600)
    os.chmod(os.path.dirname(path), 0o755)
    import sys
    program = ("import sorv, sys\n"
               "try:\n"
               "    sorv.get(sys.argv[1], 'N')\n"
               "except PermissionError as e:\n"
               "    print(e.errno, e.filename == sys.argv[1])\n")
    result = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                             sys.executable, "-c", program, path], capture_output=True,
                            text=True)
    if "No module named" in result.stderr:
        pytest.skip("the build directory is not readable to another user")
    assert result.stdout == f"{errno.EACCES} True\n", result.stderr
