"""Keeps changing one file until it gets SIGTERM, for churn.py. Usage:
  churn_writer.py append FILE         append "x\\n" to FILE as fast as it can
  churn_writer.py names FILE RATE     add and remove attributes with 150-byte names, RATE a second
  churn_writer.py counter FILE NAME [RATE]
                                      set NAME to 1, 2, 3, ... while it exists, RATE a second
                                      (as fast as it can without RATE or with 0)
  churn_writer.py replace FILE MADE   make a file at MADE with user.beos.OnlyA (1 byte) and user.r
                                      (5 bytes) and rename it over FILE, then one with
                                      user.beos.OnlyB and a 500-byte user.r, and so on, as fast
                                      as it can
It prints "ready" once the first change is made, and on SIGTERM "done CHANGES SECONDS LAST",
LAST being the last counter value that was set."""
import ctypes
import os
import signal
import sys
import time

# A few names of the longest form that the benchmark uses, cycled so that the list of names
# keeps growing and shrinking by 151 bytes at a time.
LONG_NAMES = ["user." + letter * 145 for letter in "klmn"]

# Bounds the appended file so that long runs do not fill a tmpfs or the xfs image; truncating
# changes the status-change time just as appending does.
APPEND_LIMIT = 64 << 20

stopping = False


def stop(signum, frame):
    global stopping
    stopping = True


def die_with_parent():
    """Asks the kernel for SIGTERM when churn.py dies, so that no writer outlives it even when
    it is killed outright."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    if os.getppid() == 1:
        sys.exit(0)


def ready():
    print("ready", flush=True)


def append(path):
    changes = 0
    with open(path, "a") as f:
        while not stopping:
            f.write("x\n")
            f.flush()
            changes += 1
            if changes == 1:
                ready()
            if changes % 65536 == 0 and f.tell() > APPEND_LIMIT:
                f.truncate(0)
    return changes, 0


def keep_pace(start, changes, rate, every=32):
    """Sleeps, every EVERY changes, whenever the writer is ahead of RATE changes a second; a
    RATE of 0 never sleeps."""
    if rate and changes % every == 0:
        ahead = start + changes / rate - time.perf_counter()
        if ahead > 0:
            time.sleep(ahead)


def names(path, rate):
    """Adds the names one after the other, then removes them in the same order, and so on,
    sleeping whenever it is ahead of RATE changes a second."""
    changes = 0
    start = time.perf_counter()
    while not stopping:
        name = LONG_NAMES[changes % len(LONG_NAMES)]
        if (changes // len(LONG_NAMES)) % 2 == 0:
            os.setxattr(path, name, b"v")
        else:
            os.removexattr(path, name)
        changes += 1
        if changes == 1:
            ready()
        keep_pace(start, changes, rate)
    return changes, 0


def counter(path, name, rate):
    """Replaces the value only while the attribute exists: once a rename has removed NAME, a
    write that lands must be one that the rename saw, or it is lost. Evenly paced, so that a
    RATE below full speed never comes in bursts."""
    changes = last = 0
    start = time.perf_counter()
    while not stopping:
        changes += 1
        keep_pace(start, changes, rate, every=1)
        try:
            os.setxattr(path, name, str(changes).encode(), os.XATTR_REPLACE)
        except OSError:
            continue
        if last == 0:
            ready()
        last = changes
    return changes, last


def replace(path, made):
    """On ext4 each new file takes the inode number of the one before the last, and the files
    made in one tick of the kernel's clock share their birth time."""
    changes = 0
    while not stopping:
        second = changes % 2 == 1
        os.close(os.open(made, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644))
        os.setxattr(made, "user.beos.OnlyB" if second else "user.beos.OnlyA", b"x")
        os.setxattr(made, "user.r", b"r" * (500 if second else 5))
        os.rename(made, path)
        changes += 1
        if changes == 1:
            ready()
    return changes, 0


def main():
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    die_with_parent()
    kind, path = sys.argv[1], sys.argv[2]
    start = time.perf_counter()
    if kind == "append":
        changes, last = append(path)
    elif kind == "names":
        changes, last = names(path, float(sys.argv[3]))
    elif kind == "replace":
        changes, last = replace(path, sys.argv[3])
    elif kind == "counter":
        changes, last = counter(path, sys.argv[3], float(sys.argv[4]) if len(sys.argv) > 4 else 0)
    else:
        sys.exit(f"churn_writer.py: unknown writer {kind}")
    print(f"done {changes} {time.perf_counter() - start:.3f} {last}", flush=True)


if __name__ == "__main__":
    main()
