"""The values of sorv_attr set and get against Python's own readings of the same bytes: FLOT and
DBLE against struct at the ends of their ranges, TIME of 4 and 8 bytes against datetime, the type
names that set takes, NaN payloads through dump and restore, and paths and names that are not
UTF-8 through list --json and jq back to get.

Usage: values_test.py SORV_ATTR"""
import base64
import datetime
import math
import os
import struct
import subprocess
import sys
import tempfile

TOOL = os.path.abspath(sys.argv[1])
ENV = dict(os.environ, TZ="UTC", LC_ALL="C")
failures = []


def run(*args, cwd, stdin=None):
    done = subprocess.run([TOOL, *args], cwd=cwd, env=ENV, input=stdin, capture_output=True)
    return done.returncode, done.stdout, done.stderr


def check(what, got, wanted):
    if got != wanted:
        failures.append(f"{what}: got {got!r}, wanted {wanted!r}")


def stored(path, name):
    return os.getxattr(path, name, follow_symlinks=False)


def floats(work):
    path = os.path.join(work, "f")
    open(path, "w").close()
    # (type, struct format, texts): each text is read as Python reads it and packed by struct.
    cases = [
        ("DBLE", "=d", ["0", "-0", "0.1", "1", "-2.5", "3.141592653589793", "1.7976931348623157e+308",
                        "-1.7976931348623157e+308", "2.2250738585072014e-308", "5e-324", "-5e-324",
                        "2.225073858507201e-308", "1e+300", "123456789012345680", "inf", "-inf",
                        "Infinity", "+INF", "+1.5"]),
        ("FLOT", "=f", ["0", "-0", "0.1", "1", "0.5", "3.4028235e+38", "-3.4028235e+38",
                        "3.40282356e+38", "1.1754944e-38", "1e-45", "-1e-45", "1.1754942e-38",
                        "16777217", "inf", "-inf"]),
    ]
    for code, fmt, texts in cases:
        for text in texts:
            status, _, err = run("set", "V", code, text, "f", cwd=work)
            check(f"set V {code} {text}", (status, err), (0, b""))
            bytes_ = stored(path, "user.beos.V")[4:]
            check(f"{code} {text} bytes", bytes_, struct.pack(fmt, float(text)))
            # What get shows reads back to the same bits, and no shorter text would.
            _, shown, _ = run("get", "V", "f", cwd=work)
            shown = shown.decode().rstrip("\n")
            check(f"{code} {text} shown reads back", struct.pack(fmt, float(shown)), bytes_)
            if code == "DBLE" and math.isfinite(float(text)):
                check(f"{code} {text} no longer than Python's shortest",
                      len(shown) <= len(repr(float(text))), True)
    # Out of range: refused, where Python reads an infinity (DBLE) or struct refuses (FLOT).
    for code, text in [("DBLE", "1e400"), ("DBLE", "-1e400"), ("FLOT", "1e39"),
                       ("FLOT", "3.4028236e+38"), ("FLOT", "-3.4028236e+38")]:
        check(f"set V {code} {text}", run("set", "V", code, text, "f", cwd=work)[0], 2)
        if code == "DBLE":
            check(f"Python reads {text}", math.isinf(float(text)), True)
        else:
            try:
                struct.pack("=f", float(text))
                failures.append(f"struct packs {code} {text}")
            except OverflowError:
                pass
    for code, text in [("DBLE", "2e-324"), ("FLOT", "7e-46"), ("FLOT", "nan(1)"),
                       ("DBLE", "0x01"), ("DBLE", "1,5")]:
        check(f"set V {code} {text}", run("set", "V", code, text, "f", cwd=work)[0], 2)
    # A NaN with its sign and payload: shown as nan, its bytes kept through dump and restore.
    payload = struct.pack("=Q", 0xfff4000000000123)
    check("set NaN bytes", run("set", "N", "DBLE", "0x" + payload.hex(), "f", cwd=work)[0], 0)
    check("list NaN", run("list", "-l", "f", cwd=work)[1].decode().splitlines()[-1].split("\t")[-1],
          "nan")
    check("json NaN", b'"value":"nan"' in run("list", "-l", "--json", "f", cwd=work)[1], True)
    _, dump, _ = run("dump", "f", cwd=work)
    run("clear", "f", cwd=work)
    check("restore", run("restore", cwd=work, stdin=dump)[0], 0)
    check("NaN payload after restore", stored(path, "user.beos.N")[4:], payload)
    check("get -e hex NaN", run("get", "-e", "hex", "N", "f", cwd=work)[1],
          b"0x" + payload.hex().encode() + b"\n")
    for text, bits in [("nan", 0x7ff8000000000000), ("-nan", 0xfff8000000000000),
                       ("NaN", 0x7ff8000000000000)]:
        run("set", "N", "DBLE", text, "f", cwd=work)
        check(f"{text} bits", stored(path, "user.beos.N")[4:], struct.pack("=Q", bits))
    check("json floats", run("list", "-l", "--json", "f", cwd=work)[1].count(b'"value":'), 2)


def times(work):
    path = os.path.join(work, "t")
    open(path, "w").close()
    utc = datetime.timezone.utc
    for when in [datetime.datetime(2040, 1, 1, tzinfo=utc),
                 datetime.datetime(2038, 1, 19, 3, 14, 7, tzinfo=utc),
                 datetime.datetime(2038, 1, 19, 3, 14, 8, tzinfo=utc),
                 datetime.datetime(1901, 12, 13, 20, 45, 52, tzinfo=utc),
                 datetime.datetime(1901, 12, 13, 20, 45, 51, tzinfo=utc),
                 datetime.datetime(1, 1, 1, tzinfo=utc),
                 datetime.datetime(9999, 12, 31, 23, 59, 59, tzinfo=utc),
                 datetime.datetime(1970, 1, 1, tzinfo=utc)]:
        seconds = int(when.timestamp())
        text = when.strftime("%Y-%m-%dT%H:%M:%SZ").rjust(20, "0")
        check(f"set TIME {text}", run("set", "T", "TIME", text, "t", cwd=work)[0], 0)
        wide = not -2**31 <= seconds < 2**31
        check(f"TIME {text} bytes", stored(path, "user.beos.T")[4:],
              struct.pack("=q" if wide else "=i", seconds))
        shown = run("get", "T", "t", cwd=work)[1].decode().rstrip("\n")
        check(f"TIME {text} shown", shown, f"{when.year:04d}" + when.strftime("/%m/%d, %H:%M:%S"))
        check(f"TIME {text} size", run("list", "t", cwd=work)[1].split(b"\t")[3],
              b"8" if wide else b"4")
        # The shown form reads back to the same bytes.
        run("set", "U", "TIME", shown, "t", cwd=work)
        check(f"TIME {text} read back", stored(path, "user.beos.U"), stored(path, "user.beos.T"))
    # Past what four digits of a year write: shown as the count, which reads back; JSON null.
    for seconds in [253402300800, -62167219201, 2**63 - 1, -2**63]:
        run("set", "T", "TIME", str(seconds), "t", cwd=work)
        check(f"TIME {seconds}", run("get", "T", "t", cwd=work)[1], f"{seconds}\n".encode())
        check(f"TIME {seconds} bytes", stored(path, "user.beos.T")[4:], struct.pack("=q", seconds))
        check(f"TIME {seconds} json", b'"name":"T","type":"TIME","type_name":"Time","size":8,'
              b'"origin":"foreign","value":null' in run("list", "-l", "--json", "t", cwd=work)[1],
              True)
    check("TIME 2**63", run("set", "T", "TIME", str(2**63), "t", cwd=work)[0], 2)
    # A stored 8-byte count of the kernel's own kind is read as one.
    os.setxattr(path, "user.beos.W", b"TIME" + struct.pack("=q", 4102444800))
    check("8-byte TIME", run("get", "W", "t", cwd=work)[1], b"2100/01/01, 00:00:00\n")
    run("set", "N", "TIME", "now", "t", cwd=work)
    now = struct.unpack("=i", stored(path, "user.beos.N")[4:])[0]
    check("TIME now", abs(now - datetime.datetime.now(utc).timestamp()) < 120, True)


def type_names(work):
    path = os.path.join(work, "n")
    open(path, "w").close()
    table = [("int8", "BYTE", "1"), ("INT16", "SHRT", "1"), ("Int32", "LONG", "1"),
             ("int64", "LLNG", "1"), ("uint8", "UBYT", "1"), ("UInt16", "USHT", "1"),
             ("uint32", "ULNG", "1"), ("uint64", "ULLG", "1"), ("float", "FLOT", "1"),
             ("Double", "DBLE", "1"), ("bool", "BOOL", "yes"), ("BOOL", "BOOL", "off"),
             ("Bool", "BOOL", "On"), ("time", "TIME", "0"), ("Time", "TIME", "0"),
             ("text", "CSTR", "x"), ("Text", "CSTR", "x"), ("TEXT", "CSTR", "x"),
             ("mime", "MIME", "text/plain"), ("MIME", "MIME", "text/plain"),
             ("MIME str", "MIMS", "text/plain"), ("raw", "RAWT", "x"), ("Raw", "RAWT", "x"),
             ("Int-8", "BYTE", "1"), ("int-64", "LLNG", "1"), ("Char", "CHAR", "0x41"),
             ("CHAR", "CHAR", "0x41"), ("ascii", "TXT ", "0x41"), ("TXT ", "TXT ", "0x41"),
             ("0x54455854", "TEXT", "0x41"), ("text", "CSTR", "x"), ("LONG", "LONG", "1"),
             ("RECT", "RECT", "0x00")]
    for name, code, value in table:
        status, _, err = run("set", "V", name, value, "n", cwd=work)
        check(f"set V {name!r}", (status, err), (0, b""))
        check(f"type of {name!r}", stored(path, "user.beos.V")[:4], code.encode())
    for name in ["int", "Int-33", "long double", "", "TEXTS"]:
        status, _, err = run("set", "V", name, "1", "n", cwd=work)
        check(f"set V {name!r}", status, 2)
        check(f"set V {name!r} lists the names", b"int8, int16, int32" in err, True)


def jq_names(work):
    """Paths and names that are not UTF-8 come out of list --json and jq, and reach get again."""
    odd = os.path.join(work.encode(), b"d\xff")
    os.mkdir(odd)
    for leaf in (b"caf\xe9.txt", b"plain.txt", b"tab\there\xc3"):
        with open(os.path.join(odd, leaf), "w"):
            pass
        run("set", "Pages", "LONG", "7", os.path.join(odd, leaf), cwd=work)
        os.setxattr(os.path.join(odd, leaf), b"user.beos.Sc\xf6re", b"LONG" + struct.pack("=i", 9))
    script = (TOOL_DIR + "/sorv_attr list -R --json 'd\xff' |"
              " jq -r 'select(.name == \"Pages\") | .path_bytes // (.path | @base64)' |"
              " while read -r b; do printf '%s' \"$b\" | base64 -d; printf '\\0'; done |"
              " xargs -0 sorv_attr get Pages | sort")
    done = subprocess.run(["bash", "-c", script.encode("latin-1")], cwd=work, env=dict(
        ENV, PATH=TOOL_DIR + ":" + ENV["PATH"]), capture_output=True)
    check("jq paths to get", (done.returncode, done.stderr), (0, b""))
    lines = sorted(done.stdout.split(b"\n")[:-1])
    check("jq paths to get lines", len(lines), 3)
    check("jq paths to get values", all(line.endswith(b"\t7") for line in lines), True)
    # A name that is not UTF-8 from name_bytes.
    script = (TOOL_DIR + "/sorv_attr list --json 'd\xff/plain.txt' |"
              " jq -r '.name_bytes // empty' | base64 -d > name &&"
              " sorv_attr get --only-values \"$(cat name)\" 'd\xff/plain.txt' | od -An -tx1")
    done = subprocess.run(["bash", "-c", script.encode("latin-1")], cwd=work, env=dict(
        ENV, PATH=TOOL_DIR + ":" + ENV["PATH"]), capture_output=True)
    check("jq name to get", (done.returncode, done.stderr, done.stdout.split()),
          (0, b"", [b"09", b"00", b"00", b"00", b"0a"]))


TOOL_DIR = os.path.dirname(TOOL)
with tempfile.TemporaryDirectory(dir="/dev/shm" if os.path.isdir("/dev/shm") else None) as work:
    floats(work)
    times(work)
    type_names(work)
    jq_names(work)
for failure in failures:
    print(failure)
print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
sys.exit(1 if failures else 0)
