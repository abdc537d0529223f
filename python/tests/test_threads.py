"""Threads calling at once: every call gives its own result, and a call that waits in the kernel
holds no other thread up, as each releases the GIL."""

import os
import shutil
import subprocess
import sys
import textwrap
import threading

import pytest

import sorv
from conftest import kernel, skip_without_fuse, wait_for_mount


def test_many_threads_at_once(tmpfs):
    files = [os.path.join(tmpfs, f"f{i}") for i in range(4)]
    for each in files:
        open(each, "wb").close()
    failures = []
    start = threading.Barrier(16)

    def work(number):
        start.wait()
        try:
            for round in range(200):
                path = files[(number + round) % len(files)]
                name = f"T{number}"
                sorv.set(path, name, number * 1000 + round, type="LONG")
                assert sorv.get(path, name).py == number * 1000 + round
                assert name in [a.name for a in sorv.list(path)]
                sorv.rename(path, name, name + "x")
                sorv.remove(path, name + "x")
        except Exception as error:  # noqa: BLE001 - handed to the main thread
            failures.append(error)

    threads = [threading.Thread(target=work, args=(n,)) for n in range(16)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []
    assert all(kernel(each) == {} for each in files)


# A FUSE file system, in a process of its own, whose file "f" has the attribute
# user.beos.Slow: its getxattr writes a byte to the pipe ENTERED and answers only once a byte
# comes from the pipe RELEASE.
SERVER = textwrap.dedent("""
    import errno, os, stat, sys, fusepy
    mount, entered, release = sys.argv[1:]
    class Fs(fusepy.Operations):
        def getattr(self, path, fh=None):
            if path == "/": return dict(st_mode=stat.S_IFDIR | 0o755, st_nlink=2)
            if path == "/f": return dict(st_mode=stat.S_IFREG | 0o644, st_nlink=1)
            raise fusepy.FuseOSError(errno.ENOENT)
        def readdir(self, path, fh): return [".", "..", "f"]
        def listxattr(self, path): return ["user.beos.Slow"] if path == "/f" else []
        def getxattr(self, path, name, position=0):
            if path != "/f" or name != "user.beos.Slow":
                raise fusepy.FuseOSError(errno.ENODATA)
            with open(entered, "wb") as pipe:
                pipe.write(b"x")
            with open(release, "rb") as pipe:
                pipe.read(1)
            return b"LONG" + (7).to_bytes(4, sys.byteorder)
    fusepy.FUSE(Fs(), mount, foreground=True, nothreads=False)
""")

# In a process of its own, so that a call that kept the GIL while it waits hangs that process
# alone: one thread reads the slow attribute; only once the server has its call does the main
# thread, which could not run if that thread held the GIL, read a file of the tmpfs and let the
# server answer.
CLIENT = textwrap.dedent("""
    import os, sys, threading, sorv
    slow, fast, entered, release = sys.argv[1:]
    got = []
    reader = threading.Thread(target=lambda: got.append(sorv.get(slow, "Slow").py))
    reader.start()
    with open(entered, "rb") as pipe:
        pipe.read(1)
    print("while waiting:", sorv.get(fast, "N").py, flush=True)
    with open(release, "wb") as pipe:
        pipe.write(b"x")
    reader.join()
    print("slow:", got[0])
""")


def test_a_call_waiting_in_the_kernel_holds_no_other_thread(tmpfs, path):
    skip_without_fuse()
    mount = os.path.join(tmpfs, "mnt")
    os.mkdir(mount)
    entered, release = os.path.join(tmpfs, "entered"), os.path.join(tmpfs, "release")
    os.mkfifo(entered)
    os.mkfifo(release)
    sorv.set(path, "N", 1)
    server = subprocess.Popen([sys.executable, "-c", SERVER, mount, entered, release])
    try:
        # The mount is there once the file is.
        wait_for_mount(os.path.join(mount, "f"))
        client = subprocess.Popen([sys.executable, "-c", CLIENT, os.path.join(mount, "f"), path,
                                   entered, release], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True)
        try:
            # Only a client that hangs, the fault looked for, reaches the timeout.
            output = client.communicate(timeout=120)
        except subprocess.TimeoutExpired:
            # A call that the server has taken ends only with its answer or with the server.
            server.kill()
            client.kill()
            client.communicate()
            pytest.fail("a call that waits in the kernel held up the other threads")
        assert output == ("while waiting: 1\nslow: 7\n", "")
    finally:
        subprocess.run(["umount", "-l", mount])
        # libfuse ends its loop on SIGTERM only once its calls have answered.
        server.kill()
        server.wait()
