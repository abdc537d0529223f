"""Makes a tree of files with typed and plain extended attributes, and a schema for their type."""
import os
import struct
import sys

root, count, extra = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
# Value sizes from 16 bytes to 1 KiB, or all of 8 bytes ("small"), so that the file system's
# space per file holds many attributes.
sizes = [8] if len(sys.argv) > 4 and sys.argv[4] == "small" else [16, 64, 128, 1024, 32, 256, 512, 48]
os.makedirs(f"{root}/share/sorv_listattr/mime/text", exist_ok=True)
with open(f"{root}/share/sorv_listattr/mime/text/x-bench", "w") as schema:
    for i in range(0, extra, 2):
        schema.write(f"t{i}\tCSTR\tTyped {i}\n")
for n in range(count):
    folder = f"{root}/files/{n // 1000:03d}"
    os.makedirs(folder, exist_ok=True)
    path = f"{folder}/f{n:05d}"
    with open(path, "w") as f:
        f.write("x")
    os.setxattr(path, "user.beos.BEOS:TYPE", b"MIMStext/x-bench")
    for i in range(extra):
        value = bytes([97 + (n + i) % 26]) * sizes[i % len(sizes)]
        if i % 2 == 0:
            os.setxattr(path, f"user.beos.t{i}", b"CSTR" + value)
        else:
            os.setxattr(path, f"user.p{i}", value)
