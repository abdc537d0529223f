"""Makes the tree of the index benchmark: COUNT files in directories of 1000, ten of them to a
parent directory, each file with ten attributes of the kinds a document collection holds: a MIME
type of eight, a title of two to four words of 200 and a number, a page count, one of 1000
authors, a rating, a creation time over ten years, one of five states, a 64-bit checksum (half of
them above 2^63), tags from a list of 30 and a URL of its own. With --bare the files have no
attributes.

Usage: index_tree.py ROOT COUNT [--bare]"""
import os
import random
import struct
import sys
from multiprocessing import Pool

PER_DIRECTORY = 1000
TYPES = [b"text/plain", b"text/x-report", b"image/png", b"image/jpeg", b"application/pdf",
         b"audio/mpeg", b"video/mp4", b"text/html"]
WORDS = [w.encode() for w in (
    "report quarterly annual summary draft final notes meeting minutes budget plan review "
    "project status update proposal invoice contract letter memo agenda photo scan receipt "
    "travel design spec manual guide chapter lecture paper thesis slides poster figure table "
    "data results analysis survey interview transcript recording video music album track "
    "holiday family birthday wedding garden house kitchen office school university course "
    "exam homework grade schedule calendar event conference workshop seminar talk demo "
    "release version patch build test bug issue ticket request order shipment delivery "
    "payment tax return statement account bank loan mortgage insurance policy claim "
    "medical doctor health fitness recipe menu dinner lunch breakfast party friends team "
    "company client customer partner vendor supplier product service support sales "
    "marketing campaign brochure flyer logo brand website blog article news press media "
    "interview podcast episode season series movie film documentary book novel story poem "
    "essay journal diary log record archive backup copy original scan old new misc temp "
    "alpha beta gamma delta north south east west spring summer autumn winter morning evening "
    "red green blue black white gold silver").split()][:200]
TAGS = [t.encode() for t in ("urgent work home personal family finance tax travel photo music "
                             "video school health important later todo done review shared "
                             "private archive draft final idea project client invoice legal "
                             "medical recipe").split()]
STATES = [b"open", b"review", b"done", b"dropped", b"waiting"]
YEAR = 365 * 86400
NOW = 1766620800  # 2025-12-25


def typed(code, data):
    return code + data


def make_directory(job):
    root, first, count, bare = job
    rng = random.Random(first)
    directory = f"{root}/d{first // (PER_DIRECTORY * 10):03d}/e{first // PER_DIRECTORY % 10}"
    os.makedirs(directory, exist_ok=True)
    for n in range(first, first + count):
        path = f"{directory}/f{n:07d}"
        with open(path, "wb") as out:
            out.write(b"x")
        if bare:
            continue
        title = b" ".join(rng.choice(WORDS) for _ in range(rng.randint(2, 4)))
        values = [
            ("user.beos.BEOS:TYPE", typed(b"MIMS", rng.choice(TYPES) + b"\0")),
            ("user.beos.Title", typed(b"CSTR", title + b" %d" % rng.randrange(100) + b"\0")),
            ("user.beos.Pages", typed(b"LONG", struct.pack("=i", rng.randint(1, 1000)))),
            ("user.beos.Author", typed(b"CSTR", b"Author %d\0" % rng.randrange(1000))),
            ("user.beos.Rating", typed(b"BYTE", struct.pack("=b", rng.randint(0, 5)))),
            ("user.beos.Created", typed(b"TIME", struct.pack("=i", NOW - rng.randrange(10 * YEAR)))),
            ("user.beos.Status", typed(b"CSTR", rng.choice(STATES) + b"\0")),
            ("user.beos.Checksum", typed(b"ULLG", struct.pack("=Q", rng.getrandbits(64)))),
            ("user.xdg.tags", b",".join(rng.sample(TAGS, rng.randint(1, 3)))),
            ("user.xdg.origin.url", b"https://example.org/%d" % n),
        ]
        for name, value in values:
            os.setxattr(path, name, value)


def main_for(root, count, bare=False):
    jobs = [(root, first, min(PER_DIRECTORY, count - first), bare)
            for first in range(0, count, PER_DIRECTORY)]
    with Pool(min(12, os.cpu_count() or 1)) as pool:
        pool.map(make_directory, jobs, chunksize=4)


def main():
    main_for(sys.argv[1], int(sys.argv[2]), "--bare" in sys.argv[3:])


if __name__ == "__main__":
    main()
