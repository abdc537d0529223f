"""Fixtures of the module's tests: files on a tmpfs, which keeps user extended attributes."""

import os
import shutil
import subprocess
import sys
import tempfile
import textwrap

import pytest


def file_system_type(path):
    return subprocess.run(["stat", "-f", "-c", "%T", path], capture_output=True, text=True,
                          check=True).stdout.strip()


@pytest.fixture
def tmpfs():
    """A new directory on the tmpfs /dev/shm, removed afterwards."""
    if not os.path.isdir("/dev/shm") or file_system_type("/dev/shm") != "tmpfs":
        pytest.skip("needs the tmpfs /dev/shm")
    directory = tempfile.mkdtemp(prefix="sorv-python.", dir="/dev/shm")
    yield directory
    shutil.rmtree(directory, ignore_errors=True)


@pytest.fixture
def path(tmpfs):
    """A new empty file on the tmpfs."""
    made = os.path.join(tmpfs, "f")
    open(made, "wb").close()
    return made


def kernel(path):
    """Every extended attribute of the file as the kernel holds it, read with os."""
    return {name: os.getxattr(path, name, follow_symlinks=False)
            for name in os.listxattr(path, follow_symlinks=False)}


def find_command():
    """The built sorv_attr, when it has the command find."""
    command = os.environ.get("SORV_ATTR")
    if not command or not os.access(command, os.X_OK) or subprocess.run(
            [command, "find", "--help"], capture_output=True).returncode != 0:
        pytest.skip("SORV_ATTR names no built sorv_attr with find")
    return command


# A FUSE file system, in a process of its own, whose file "f" has the attributes user.beos.Good
# (LONG 1) and user.beos.Bad, whose read fails with EIO; the file "nolist" cannot list its names.
SERVER = textwrap.dedent("""
    import errno, stat, sys, fusepy
    good = b"LONG" + (1).to_bytes(4, sys.byteorder)
    class Fs(fusepy.Operations):
        def getattr(self, path, fh=None):
            if path == "/": return dict(st_mode=stat.S_IFDIR | 0o755, st_nlink=2)
            if path in ("/f", "/nolist"): return dict(st_mode=stat.S_IFREG | 0o644, st_nlink=1)
            raise fusepy.FuseOSError(errno.ENOENT)
        def readdir(self, path, fh): return [".", "..", "f", "nolist"]
        def listxattr(self, path):
            if path == "/nolist": raise fusepy.FuseOSError(errno.EIO)
            return ["user.beos.Good", "user.beos.Bad"]
        def getxattr(self, path, name, position=0):
            if name == "user.beos.Good": return good
            if name == "user.beos.Bad": raise fusepy.FuseOSError(errno.EIO)
            raise fusepy.FuseOSError(errno.ENODATA)
    fusepy.FUSE(Fs(), sys.argv[1], foreground=True, nothreads=True)
""")


def skip_without_fuse():
    """Skips the test where no FUSE file system can be mounted."""
    if os.geteuid() != 0 or not os.access("/dev/fuse", os.R_OK | os.W_OK):
        pytest.skip("needs root and /dev/fuse")
    if subprocess.run([sys.executable, "-c", "import fusepy"]).returncode != 0:
        pytest.skip("needs python3-fusepy")


def wait_for_mount(path):
    """Waits until the file at path of a FUSE file system being mounted is there, for 30 s at
    most: in another process, since a look at a mount that is coming up may wait in the kernel."""
    probe = [sys.executable, "-c",
             "import os, sys, time\n"
             "for _ in range(600):\n"
             "    if os.path.exists(sys.argv[1]): sys.exit(0)\n"
             "    time.sleep(0.05)\n"
             "sys.exit(1)", path]
    assert subprocess.run(probe).returncode == 0, "the FUSE file system did not come up"


@pytest.fixture
def failing(tmpfs):
    """The directory of the FUSE file system above, unmounted afterwards."""
    skip_without_fuse()
    mount = os.path.join(tmpfs, "mnt")
    os.mkdir(mount)
    server = subprocess.Popen([sys.executable, "-c", SERVER, mount])
    try:
        wait_for_mount(os.path.join(mount, "f"))
        yield mount
    finally:
        subprocess.run(["umount", "-l", mount])
        server.kill()
        server.wait()
