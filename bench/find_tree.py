"""Makes the dense tree of the find benchmark: COUNT files in directories of 100, ten directories
to a parent directory; every other file has ten attributes: Pages (LONG, 1 to 20), Title (CSTR,
"report" in one title in ten), BEOS:TYPE (MIMS, text/plain or image/png, one each), and seven
more of random values (typed text, typed numbers and plain bytes).
Usage: find_tree.py ROOT COUNT"""
import os
import random
import string
import sys
from multiprocessing import Pool

PER_FOLDER = 100
WORDS = ["notes", "minutes", "draft", "letter", "invoice", "summary", "plan", "memo", "list"]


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
        if n % 2:
            continue
        pages = rng.randint(1, 20)
        os.setxattr(path, "user.beos.Pages", b"LONG" + pages.to_bytes(4, sys.byteorder))
        word = "Quarterly Report" if rng.random() < 0.1 else rng.choice(WORDS).title()
        os.setxattr(path, "user.beos.Title", b"CSTR" + f"{word} {n}".encode() + b"\0")
        kind = "text/plain" if rng.random() < 0.5 else "image/png"
        os.setxattr(path, "user.beos.BEOS:TYPE", b"MIMS" + kind.encode() + b"\0")
        for i in range(7):
            if i % 3 == 0:
                text = "".join(rng.choices(letters, k=24)).encode()
                os.setxattr(path, f"user.beos.t{i}", b"CSTR" + text + b"\0")
            elif i % 3 == 1:
                os.setxattr(path, f"user.beos.n{i}", b"LLNG" + rng.randbytes(8))
            else:
                os.setxattr(path, f"user.p{i}", rng.randbytes(32))


def main():
    root, count = sys.argv[1], int(sys.argv[2])
    jobs = [(root, first, min(PER_FOLDER, count - first)) for first in range(0, count, PER_FOLDER)]
    with Pool(min(8, os.cpu_count() or 1)) as pool:
        pool.map(make_folder, jobs)


if __name__ == "__main__":
    main()
