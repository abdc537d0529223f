#!/usr/bin/env python3
"""Times sorv.get(path, name).py against os.getxattr with the value decoded by hand in Python,
per call, for a LONG, a CSTR and a TIME, taking turns in the same run, and the library's own
sorv::get against one lgetxattr (get_loop). Prints a table with the medians of the rounds and
the ratio of each to the one beside it; the target is sorv.get at most 1.5 of by hand.

Usage: python_get.py FILE GET_LOOP ROUNDS
"""

import datetime
import os
import statistics
import struct
import subprocess
import sys
import time

import sorv

CALLS = 20000
UTC = datetime.timezone.utc


def by_hand_long(path):
    value = os.getxattr(path, "user.beos.Pages", follow_symlinks=False)
    if value[:4] != b"LONG" or len(value) != 8:
        raise ValueError("not a LONG")
    return struct.unpack("=i", value[4:])[0]


def by_hand_text(path):
    value = os.getxattr(path, "user.beos.Title", follow_symlinks=False)
    if value[:4] != b"CSTR":
        raise ValueError("not a CSTR")
    return value[4:].split(b"\0", 1)[0].decode("utf-8", "surrogateescape")


def by_hand_time(path):
    value = os.getxattr(path, "user.beos.Printed", follow_symlinks=False)
    if value[:4] != b"TIME" or len(value) != 8:
        raise ValueError("not a TIME of 4 bytes")
    return datetime.datetime.fromtimestamp(struct.unpack("=i", value[4:])[0], UTC)


CASES = [
    ("LONG", "Pages", by_hand_long),
    ("CSTR", "Title", by_hand_text),
    ("TIME", "Printed", by_hand_time),
]


def per_call(call, path, name=None):
    start = time.perf_counter()
    if name is None:
        for _ in range(CALLS):
            call(path)
    else:
        for _ in range(CALLS):
            call(path, name).py
    return (time.perf_counter() - start) / CALLS * 1e6


def main():
    path, get_loop, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
    sorv.set(path, "Pages", 42, type="LONG")
    sorv.set(path, "Title", "Quarterly report")
    sorv.set(path, "Printed", datetime.datetime(2024, 5, 1, 9, 30, tzinfo=UTC))
    for code, name, by_hand in CASES:
        if by_hand(path) != sorv.get(path, name).py:
            sys.exit(f"{code}: by hand and sorv.get read different values")

    times = {code: ([], []) for code, _, _ in CASES}
    for _ in range(rounds):
        for code, name, by_hand in CASES:
            hand, module = times[code]
            hand.append(per_call(by_hand, path))
            module.append(per_call(sorv.get, path, name))
    library = subprocess.run([get_loop, path, "Pages", "user.beos.Pages", str(CALLS),
                              str(rounds)], capture_output=True, text=True, check=True)
    library_get, one_call = (float(word) for word in library.stdout.split())

    print(f"{CALLS} calls a round, {rounds} rounds, medians, µs per call")
    print("| value | os.getxattr and decoding by hand | sorv.get(...).py | ratio | target |")
    print("|---|---|---|---|---|")
    for code, _, _ in CASES:
        hand, module = (statistics.median(each) for each in times[code])
        print(f"| {code} | {hand:.2f} | {module:.2f} | {module / hand:.2f} | at most 1.5 |")
    print(f"| LONG, C++ | one lgetxattr: {one_call:.2f} | sorv::get: {library_get:.2f} | "
          f"{library_get / one_call:.2f} | |")


if __name__ == "__main__":
    main()
