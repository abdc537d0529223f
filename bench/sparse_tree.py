"""Makes a sparse tree for the sorv_attr benchmark: DIRS directories of PER_DIR files and one of
BIG files, where one file in 100 has one attribute of 32 random bytes and the others have none,
as on a disk where few programs leave attributes.
Usage: sparse_tree.py ROOT [DIRS PER_DIR BIG] (default 100 2000 100000)"""
import os
import random
import sys
from multiprocessing import Pool

CHUNK = 2000


def make_files(job):
    directory, first, count = job
    rng = random.Random(f"{directory}:{first}")
    for n in range(first, first + count):
        path = f"{directory}/f{n:06d}"
        with open(path, "w"):
            pass
        if n % 100 == 37:
            os.setxattr(path, "user.checksum", rng.randbytes(32))


def main():
    root = sys.argv[1]
    dirs, per_dir, big = (int(a) for a in sys.argv[2:5]) if len(sys.argv) > 4 else (100, 2000,
                                                                                  100000)
    os.makedirs(f"{root}/share", exist_ok=True)
    jobs = []
    for d in range(dirs):
        directory = f"{root}/files/d{d:03d}"
        os.makedirs(directory, exist_ok=True)
        jobs += [(directory, first, min(CHUNK, per_dir - first)) for first in range(0, per_dir, CHUNK)]
    os.makedirs(f"{root}/files/big", exist_ok=True)
    jobs += [(f"{root}/files/big", first, min(CHUNK, big - first)) for first in range(0, big, CHUNK)]
    with Pool(min(8, os.cpu_count() or 1)) as pool:
        pool.map(make_files, jobs)


if __name__ == "__main__":
    main()
