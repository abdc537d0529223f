"""Makes a tree of files for the sorv_attr benchmark: COUNT files in directories of 100, ten directories
to a parent directory, each file with BEOS:TYPE and 8 more attributes of random values (typed text,
typed numbers and plain bytes), so that no two attribute blocks are alike.
Usage: attr_tree.py ROOT COUNT"""
import os
import random
import string
import sys
from multiprocessing import Pool

PER_FOLDER = 100
SIZES = [16, 64, 128, 1024, 32, 256, 512, 48]


def make_folder(job):
    root, first, count = job
    rng = random.Random(first)
    letters = string.ascii_letters + string.digits + " "
    for n in range(first, first + count):
        directory = f"{root}/files/{n // (PER_FOLDER * 10):03d}/{n // PER_FOLDER % 10}"
        os.makedirs(directory, exist_ok=True)
        path = f"{directory}/f{n:06d}"
        with open(path, "w") as f:
            f.write("x")
        os.setxattr(path, "user.beos.BEOS:TYPE", b"MIMStext/x-bench\0")
        for i in range(8):
            size = SIZES[i]
            if i % 4 == 0:
                value = b"CSTR" + "".join(rng.choices(letters, k=size)).encode() + b"\0"
                os.setxattr(path, f"user.beos.t{i}", value)
            elif i % 4 == 1:
                os.setxattr(path, f"user.beos.n{i}", b"LLNG" + rng.randbytes(8))
            else:
                os.setxattr(path, f"user.p{i}", rng.randbytes(size))


def main():
    root, count = sys.argv[1], int(sys.argv[2])
    os.makedirs(f"{root}/share/sorv_listattr/mime/text", exist_ok=True)
    with open(f"{root}/share/sorv_listattr/mime/text/x-bench", "w") as schema:
        schema.write("t0\tCSTR\tText 0\nt4\tCSTR\tText 4\nn1\tLLNG\tNumber 1\n")
    jobs = [(root, first, min(PER_FOLDER, count - first)) for first in range(0, count, PER_FOLDER)]
    with Pool(min(8, os.cpu_count() or 1)) as pool:
        pool.map(make_folder, jobs)


if __name__ == "__main__":
    main()
