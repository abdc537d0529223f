"""Fixtures of the module's tests: files on a tmpfs, which keeps user extended attributes."""

import os
import shutil
import subprocess
import tempfile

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
