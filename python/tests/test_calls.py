"""The calls on real files: what they write is what the kernel holds, what they read is what
the kernel holds, and the commands' names, origins and renames hold."""

import errno
import os
import pathlib
import subprocess
import sys

import pytest

import sorv
from conftest import kernel


def test_get_set_list_remove_rename(path):
    sorv.set(path, "BEOS:TYPE", "text/x-report", type="MIMS")
    sorv.set(path, "Pages", 42, type="LONG")
    sorv.set(path, "_trk/pinfo_le", b"\0" * 16)
    sorv.set(path, "user.xdg.origin.url", b"https://example.org/")
    assert kernel(path) == {
        "user.beos.BEOS:TYPE": b"MIMStext/x-report\0",
        "user.beos.Pages": b"LONG*\0\0\0",
        "user.beos._trk/pinfo_le": b"RAWT" + b"\0" * 16,
        "user.xdg.origin.url": b"https://example.org/",
    }
    listed = sorv.list(path)
    assert [(a.name, a.kernel_name, a.type, a.type_name, a.size, a.origin, a.value, a.error)
            for a in listed] == [
        ("BEOS:TYPE", "user.beos.BEOS:TYPE", "MIMS", "MIME str", 14, "BeOS", None, None),
        ("Pages", "user.beos.Pages", "LONG", "Int-32", 4, "foreign", None, None),
        ("_trk/pinfo_le", "user.beos._trk/pinfo_le", "RAWT", "Raw", 16, "Tracker", None, None),
        ("user.xdg.origin.url", "user.xdg.origin.url", "RAWT", "Raw", 20, "foreign", None, None),
    ]
    assert [a.value.py for a in sorv.list(path, values=True)] == [
        "text/x-report", 42, b"\0" * 16, b"https://example.org/"]
    assert listed[1].type_code == 0x4c4f4e47

    sorv.rename(path, "Pages", "Count")
    assert sorv.get(path, "Count").py == 42
    assert "user.beos.Pages" not in kernel(path)
    sorv.remove(path, "Count")
    sorv.remove(path, "user.xdg.origin.url")
    assert sorted(kernel(path)) == ["user.beos.BEOS:TYPE", "user.beos._trk/pinfo_le"]


def test_the_same_as_the_command_shows(path, tmpfs):
    sorv.set(path, "Pages", 7, type="LONG")
    sorv.set(path, "Title", "Minutes")
    sorv.set(path, "user.note", b"x")
    command = os.environ.get("SORV_LISTATTR")
    if not command:
        pytest.skip("SORV_LISTATTR names no built sorv_listattr")
    table = subprocess.run([command, path], capture_output=True, text=True, check=True).stdout
    rows = [line.split() for line in table.splitlines()[2:] if line.strip()]
    assert rows == [[a.type_name, str(a.size), a.name, a.origin] for a in sorv.list(path)]


def test_origins_follow_the_schema_of_the_type(path, tmpfs):
    schema = pathlib.Path(tmpfs, "share", "sorv_listattr", "mime", "text", "x-sorv-python")
    schema.parent.mkdir(parents=True)
    schema.write_text("Pages\tLONG\tPage count\n")
    sorv.set(path, "BEOS:TYPE", "text/x-sorv-python", type="MIMS")
    sorv.set(path, "Pages", 1, type="LONG")
    sorv.set(path, "Other", 1, type="LONG")
    # The library finds the schema directories when it is first used: in a process of its own.
    program = "import sorv, sys; print([(a.name, a.origin) for a in sorv.list(sys.argv[1])])"
    environment = dict(os.environ, XDG_DATA_HOME=os.path.join(tmpfs, "share"))
    listed = subprocess.run([sys.executable, "-c", program, path], env=environment,
                            capture_output=True, text=True, check=True).stdout
    assert listed == "[('BEOS:TYPE', 'BeOS'), ('Pages', 'native'), ('Other', 'foreign')]\n"


def test_create_only_and_replace(path):
    sorv.set(path, "N", 1, create_only=True)
    with pytest.raises(FileExistsError) as raised:
        sorv.set(path, "N", 2, create_only=True)
    assert raised.value.errno == errno.EEXIST and raised.value.filename == path
    assert sorv.get(path, "N").py == 1
    sorv.set(path, "N", 2)
    assert sorv.get(path, "N").py == 2


def test_a_text_is_read_by_its_type_as_the_command_reads_it(path):
    sorv.set(path, "N", "0x2a", type="LONG")
    sorv.set(path, "R", "0x0102", type="RAWT")
    sorv.set(path, "B", "true", type="BOOL")
    assert kernel(path) == {"user.beos.N": b"LONG*\0\0\0", "user.beos.R": b"RAWT\1\2",
                            "user.beos.B": b"BOOL\1"}


def test_a_final_symbolic_link_is_not_followed(path, tmpfs):
    link = os.path.join(tmpfs, "link")
    os.symlink(path, link)
    sorv.set(path, "N", 1)
    with pytest.raises(sorv.NoAttributeError):
        sorv.get(link, "N")
    assert sorv.list(link) == []
    # A user attribute cannot be set on a link itself.
    with pytest.raises(PermissionError) as raised:
        sorv.set(link, "N", 2)
    assert raised.value.errno == errno.EPERM and raised.value.filename == link
    assert sorv.get(path, "N").py == 1


def test_paths_of_every_kind(path, tmpfs):
    sorv.set(pathlib.Path(path), "N", 1)
    assert sorv.get(os.fsencode(path), "N").py == 1
    assert sorv.get(path, b"N").py == 1
    assert [a.name for a in sorv.list(pathlib.PurePosixPath(path))] == ["N"]
    with pytest.raises(TypeError):
        sorv.get(3.5, "N")
    with pytest.raises(ValueError, match="null"):
        sorv.get(path + "\0x", "N")
    with pytest.raises(ValueError, match="null"):
        sorv.get(path, "N\0x")


def test_names_and_paths_that_are_not_utf8(tmpfs):
    raw_path = os.path.join(os.fsencode(tmpfs), b"caf\xe9 \xff\n")
    open(raw_path, "wb").close()
    text_path = os.fsdecode(raw_path)
    assert "\udce9" in text_path
    sorv.set(raw_path, b"N\xe9", 1)
    sorv.set(text_path, "user.x\udcff", b"v")
    assert kernel(raw_path) == {b"user.beos.N\xe9".decode("utf-8", "surrogateescape"):
                                b"LLNG" + (1).to_bytes(8, "little"),
                                "user.x\udcff": b"v"}
    assert sorv.get(text_path, "N\udce9").py == 1
    # Names come back as the path was given: str with surrogate escapes, or bytes.
    assert [a.name for a in sorv.list(text_path)] == ["N\udce9", "user.x\udcff"]
    assert [(a.name, a.kernel_name) for a in sorv.list(raw_path)] == [
        (b"N\xe9", b"user.beos.N\xe9"), (b"user.x\xff", b"user.x\xff")]
    sorv.rename(raw_path, b"N\xe9", "\udcff")
    assert sorted(a.name for a in sorv.list(raw_path)) == sorted([b"\xff", b"user.x\xff"])
    with pytest.raises(sorv.NoAttributeError) as raised:
        sorv.get(raw_path, b"N\xe9")
    assert raised.value.filename == raw_path


def test_a_file_system_without_user_attributes():
    assert sorv.list("/proc/self/status") == [] or all(
        a.error is None for a in sorv.list("/proc/self/status"))
    with pytest.raises(OSError) as raised:
        sorv.set("/proc/self/status", "N", 1)
    assert raised.value.errno == errno.ENOTSUP and raised.value.filename == "/proc/self/status"


def test_file_is_a_mutable_mapping(path):
    f = sorv.File(path)
    assert len(f) == 0 and list(f) == [] and "Title" not in f
    f["Title"] = "Minutes"
    f["Pages"] = 3
    f.set("Count", 4, type="LONG")
    assert kernel(path) == {"user.beos.Title": b"CSTRMinutes\0",
                            "user.beos.Pages": b"LLNG" + (3).to_bytes(8, "little"),
                            "user.beos.Count": b"LONG\4\0\0\0"}
    assert "Title" in f and len(f) == 3 and list(f) == ["Title", "Pages", "Count"]
    assert {name: value.py for name, value in f.items()} == {"Title": "Minutes", "Pages": 3,
                                                              "Count": 4}
    assert [value.py for value in f.values()] == ["Minutes", 3, 4]
    assert f["Count"] == sorv.Value("LONG", b"\4\0\0\0") and f.get("Missing") is None
    with pytest.raises(KeyError):
        f["Missing"]
    with pytest.raises(KeyError):
        del f["Missing"]
    f.rename("Count", "Total")
    del f["Title"]
    assert f.pop("Pages").py == 3
    assert list(f) == ["Total"] and [a.name for a in f.list()] == ["Total"]
    f.update(A=b"1", B=True)
    assert dict(f) == {"Total": f["Total"], "A": sorv.Value("RAWT", b"1"),
                       "B": sorv.Value("BOOL", b"\1")}
    f.clear()
    assert kernel(path) == {}
    assert repr(f) == f"sorv.File({path!r})" and f.path == path


def test_file_keys_are_bytes_for_a_bytes_path(path):
    sorv.set(path, b"N\xff", 1)
    f = sorv.File(os.fsencode(path))
    assert list(f) == [b"N\xff"] and dict(f.items()) == {b"N\xff": sorv.get(path, b"N\xff")}


def test_file_of_a_missing_file(tmpfs):
    f = sorv.File(os.path.join(tmpfs, "missing"))
    with pytest.raises(FileNotFoundError):
        len(f)
    with pytest.raises(FileNotFoundError):
        "Title" in f
    with pytest.raises(FileNotFoundError):
        f["Title"] = "x"
