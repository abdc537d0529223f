"""Makes a tree of files with typed and plain extended attributes, and a schema for their type.

Usage: make_tree.py ROOT COUNT EXTRA [small]

Each file carries BEOS:TYPE and EXTRA more attributes, half typed strings (declared by the
schema) and half plain ones, with random values: every file has bytes of its own, as real data
does, so that no file system cache sees the same value twice. The files lie 8 directories deep
below ROOT, in directories of 100: ROOT/files/NNN/N/a/b/c/d/e/fNNNNNN.
"""
import os
import random
import string
import sys

root, count, extra = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
# Value sizes from 16 bytes to 1 KiB, or all of 8 bytes ("small"), so that the file system's
# space per file holds many attributes.
sizes = [8] if len(sys.argv) > 4 and sys.argv[4] == "small" else [16, 64, 128, 1024, 32, 256, 512, 48]
rng = random.Random(20261222)
letters = (string.ascii_letters + string.digits).encode()
os.makedirs(f"{root}/share/sorv_listattr/mime/text", exist_ok=True)
with open(f"{root}/share/sorv_listattr/mime/text/x-bench", "w") as schema:
    for i in range(0, extra, 2):
        schema.write(f"t{i}\tCSTR\tTyped {i}\n")
for n in range(count):
    directory = f"{root}/files/{n // 1000:03d}/{n // 100 % 10}/a/b/c/d/e"
    if n % 100 == 0:
        os.makedirs(directory, exist_ok=True)
    path = f"{directory}/f{n:06d}"
    with open(path, "w") as f:
        f.write("x")
    os.setxattr(path, "user.beos.BEOS:TYPE", b"MIMStext/x-bench")
    for i in range(extra):
        size = sizes[i % len(sizes)]
        if i % 2 == 0:
            text = bytes(rng.choices(letters, k=size))
            os.setxattr(path, f"user.beos.t{i}", b"CSTR" + text)
        else:
            os.setxattr(path, f"user.p{i}", rng.randbytes(size))
