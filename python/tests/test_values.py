"""Every type at the ends of its range, written and read through sorv and compared with the
bytes that struct and datetime give, as the kernel holds them."""

import datetime
import math
import struct
import sys

import pytest

import sorv
from conftest import kernel

UTC = datetime.timezone.utc
EPOCH = datetime.datetime(1970, 1, 1, tzinfo=UTC)

# The integer types: code, struct format (machine byte order, standard sizes), range.
INTEGERS = [
    ("BYTE", "=b", -2**7, 2**7 - 1),
    ("SHRT", "=h", -2**15, 2**15 - 1),
    ("LONG", "=i", -2**31, 2**31 - 1),
    ("LLNG", "=q", -2**63, 2**63 - 1),
    ("UBYT", "=B", 0, 2**8 - 1),
    ("USHT", "=H", 0, 2**16 - 1),
    ("ULNG", "=I", 0, 2**32 - 1),
    ("ULLG", "=Q", 0, 2**64 - 1),
]


def typed(code, raw):
    return code.encode() + raw


@pytest.mark.parametrize("code, form, low, high", INTEGERS)
def test_integers_at_their_range_ends(path, code, form, low, high):
    for number in (low, high, 0):
        sorv.set(path, "N", number, type=code)
        assert kernel(path)["user.beos.N"] == typed(code, struct.pack(form, number))
        value = sorv.get(path, "N")
        assert (value.type, value.py, int(value), float(value)) == (code, number, number,
                                                                     float(number))
        assert value.raw == struct.pack(form, number)
    for outside in (low - 1, high + 1):
        with pytest.raises(ValueError, match=f"invalid {code} value '{outside}': "):
            sorv.set(path, "N", outside, type=code)
    # The refused write left the last value.
    assert sorv.get(path, "N").py == 0


def test_an_int_without_a_type_is_an_llng(path):
    sorv.set(path, "N", -5)
    assert kernel(path)["user.beos.N"] == typed("LLNG", struct.pack("=q", -5))
    with pytest.raises(ValueError, match="out of range"):
        sorv.set(path, "N", 2**63)


def test_bool(path):
    sorv.set(path, "B", True)
    sorv.set(path, "C", False)
    assert kernel(path)["user.beos.B"] == b"BOOL\x01"
    assert kernel(path)["user.beos.C"] == b"BOOL\x00"
    assert sorv.get(path, "B").py is True and sorv.get(path, "C").py is False
    # As a number, BOOL takes 0 to 255, and any byte but 0 is true.
    sorv.set(path, "B", 255, type="BOOL")
    assert kernel(path)["user.beos.B"] == b"BOOL\xff"
    assert sorv.get(path, "B").py is True and int(sorv.get(path, "B")) == 255
    with pytest.raises(ValueError, match="invalid BOOL value '256'"):
        sorv.set(path, "B", 256, type="BOOL")
    sorv.set(path, "B", "false", type="BOOL")
    assert sorv.get(path, "B").py is False


def utc(*fields):
    return datetime.datetime(*fields, tzinfo=UTC)


@pytest.mark.parametrize("when, raw", [
    (utc(1901, 12, 13, 20, 45, 52), struct.pack("=i", -2**31)),
    (utc(2038, 1, 19, 3, 14, 7), struct.pack("=i", 2**31 - 1)),
    # One second past each end of 32 bits takes 8 bytes.
    (utc(1901, 12, 13, 20, 45, 51), struct.pack("=q", -2**31 - 1)),
    (utc(2038, 1, 19, 3, 14, 8), struct.pack("=q", 2**31)),
    (utc(1, 1, 1), struct.pack("=q", -62135596800)),
    (utc(9999, 12, 31, 23, 59, 59), struct.pack("=q", 253402300799)),
    (EPOCH, struct.pack("=i", 0)),
])
def test_times_of_both_sizes(path, when, raw):
    sorv.set(path, "T", when)
    assert kernel(path)["user.beos.T"] == typed("TIME", raw)
    value = sorv.get(path, "T")
    assert value.py == when and value.py.tzinfo == UTC
    assert int(value) == (when - EPOCH) // datetime.timedelta(seconds=1)
    # The same seconds as an int.
    sorv.set(path, "T", int(value), type="TIME")
    assert kernel(path)["user.beos.T"] == typed("TIME", raw)


def test_times_beyond_datetime_are_seconds(path):
    for seconds in (-2**63, 2**63 - 1, 253402300800, -62135596801):
        sorv.set(path, "T", seconds, type="TIME")
        assert kernel(path)["user.beos.T"] == typed("TIME", struct.pack("=q", seconds))
        assert sorv.get(path, "T").py == seconds
    with pytest.raises(ValueError, match="64-bit"):
        sorv.set(path, "T", 2**63, type="TIME")


def test_time_offsets_and_fractions(path):
    # Another offset is the same moment; a fraction of a second is dropped, rounding down.
    east = datetime.timezone(datetime.timedelta(hours=2))
    sorv.set(path, "T", datetime.datetime(2024, 5, 1, 11, 30, 0, 999999, tzinfo=east))
    assert sorv.get(path, "T").py == utc(2024, 5, 1, 9, 30)
    sorv.set(path, "T", datetime.datetime(1969, 12, 31, 23, 59, 59, 500000, tzinfo=UTC))
    assert int(sorv.get(path, "T")) == -1
    # The library reads a time's text.
    sorv.set(path, "T", "2024-05-01T09:30:00Z", type="TIME")
    assert sorv.get(path, "T").py == utc(2024, 5, 1, 9, 30)


def same_float(a, b):
    return struct.pack("=d", a) == struct.pack("=d", b)


@pytest.mark.parametrize("code, form, numbers", [
    ("DBLE", "=d", [sys.float_info.max, -sys.float_info.max, 5e-324, -0.0, 0.5, math.inf,
                    -math.inf, math.nan]),
    ("FLOT", "=f", [3.4028234663852886e+38, -3.4028234663852886e+38, 1.401298464324817e-45,
                    0.5, math.inf, -math.inf, math.nan]),
])
def test_floats_at_their_range_ends(path, code, form, numbers):
    for number in numbers:
        sorv.set(path, "F", number, type=code)
        assert kernel(path)["user.beos.F"] == typed(code, struct.pack(form, number))
        value = sorv.get(path, "F")
        assert value.type == code
        assert same_float(value.py, struct.unpack(form, struct.pack(form, number))[0])
        assert same_float(float(value), value.py)
    # Written by its own kind, a float is a DBLE.
    sorv.set(path, "F", 0.1)
    assert kernel(path)["user.beos.F"] == typed("DBLE", struct.pack("=d", 0.1))


def test_a_float_beyond_flot_is_refused(path):
    with pytest.raises(ValueError, match="invalid FLOT value '1e\\+39': out of range"):
        sorv.set(path, "F", 1e39, type="FLOT")
    # Halfway between FLOT's largest number and the next power of two, a float rounds to
    # infinity, as struct finds too; just below it, to the largest number.
    halfway = 3.4028235677973366e+38
    below = math.nextafter(halfway, 0)
    sorv.set(path, "F", below, type="FLOT")
    assert kernel(path)["user.beos.F"] == b"FLOT" + struct.pack("=f", below)
    assert sorv.get(path, "F").py == 3.4028234663852886e+38
    with pytest.raises(OverflowError):
        struct.pack("=f", halfway)
    with pytest.raises(ValueError, match="out of range"):
        sorv.set(path, "F", halfway, type="FLOT")


def test_texts(path):
    sorv.set(path, "Title", "Quarterly")
    assert kernel(path)["user.beos.Title"] == b"CSTRQuarterly\0"
    for code in ("MIME", "MIMS"):
        sorv.set(path, "Type", "text/plain", type=code)
        assert kernel(path)["user.beos.Type"] == code.encode() + b"text/plain\0"
        assert sorv.get(path, "Type").py == "text/plain"
    # A text is read up to its first NUL, and needs none; bytes that are not UTF-8 come back as
    # surrogate escapes and are written back as the same bytes.
    for raw, text in [(b"abc", "abc"), (b"a\0b", "a"), (b"caf\xe9\0", "caf\udce9"), (b"", "")]:
        os_set(path, "user.beos.T", b"CSTR" + raw)
        value = sorv.get(path, "T")
        assert value.py == text and str(value) == text and value.raw == raw
    sorv.set(path, "T", "caf\udce9")
    assert kernel(path)["user.beos.T"] == b"CSTRcaf\xe9\0"


def os_set(path, name, raw):
    import os
    os.setxattr(path, name, raw, follow_symlinks=False)


def test_raw_and_other_types(path):
    sorv.set(path, "user.xdg.origin.url", b"https://example.org/")
    value = sorv.get(path, "user.xdg.origin.url")
    assert (value.type, value.type_name, value.py) == ("RAWT", "Raw", b"https://example.org/")
    assert str(value) == '"https://example.org/"'
    sorv.set(path, "Icon", bytearray(b"\x89PNG"), type=0x01020304)
    assert kernel(path)["user.beos.Icon"] == b"\x01\x02\x03\x04\x89PNG"
    value = sorv.get(path, "Icon")
    assert (value.type, value.type_code, value.type_name) == ("0x01020304", 0x01020304,
                                                              "0x1020304")
    assert value.py == b"\x89PNG" and str(value) == "0x89504e47"
    # A value as sorv.get gave it is written as it is.
    sorv.set(path, "Copy", value)
    assert kernel(path)["user.beos.Copy"] == b"\x01\x02\x03\x04\x89PNG"


@pytest.mark.parametrize("code, raw", [("LONG", b"\1\2\3"), ("BOOL", b""), ("TIME", b"\0" * 6),
                                       ("DBLE", b"\0" * 4), ("ULLG", b"\0" * 9)])
def test_bytes_that_do_not_fit_their_type_are_bytes(path, code, raw):
    sorv.set(path, "X", raw, type=code)
    value = sorv.get(path, "X")
    assert value.type == code and value.py == raw
    with pytest.raises(TypeError):
        int(value)
    with pytest.raises(TypeError):
        float(value)


def test_values_compare_by_type_and_bytes():
    a = sorv.Value("LONG", struct.pack("=i", 42))
    assert a == sorv.Value(0x4c4f4e47, struct.pack("=i", 42))
    assert a != sorv.Value("ULNG", struct.pack("=i", 42))
    assert len({a, sorv.Value("LONG", struct.pack("=i", 42))}) == 1
    assert bytes(a) == struct.pack("=i", 42) and a.py == 42
    assert repr(a) == "<sorv.Value LONG 42>"
    import pickle
    assert pickle.loads(pickle.dumps(a)) == a


@pytest.mark.parametrize("value, type, error", [
    (1.5, "LONG", TypeError),
    (3, "CSTR", TypeError),
    (object(), None, TypeError),
    (datetime.datetime(2024, 1, 1), "LONG", TypeError),
    (sorv.Value("LONG", b"\0\0\0\0"), "LONG", TypeError),
    ("abc", "LONG", ValueError),
    (1, "LONGER", ValueError),
    (1, 2**32, ValueError),
    (1, 1.5, TypeError),
])
def test_refused_values_change_nothing(path, value, type, error):
    with pytest.raises(error):
        sorv.set(path, "X", value, type=type)
    assert kernel(path) == {}


@pytest.mark.parametrize("given, code", [
    ("Int-32", "LONG"), ("int32", "LONG"), ("INT32", "LONG"), ("uint64", "ULLG"),
    ("double", "DBLE"), ("float", "FLOT"), ("Time", "TIME"), ("bool", "BOOL"), ("raw", "RAWT"),
    ("MIME str", "MIMS"), ("LONG", "LONG"), ("RECT", "RECT"), (0x4c4f4e47, "LONG"),
    # A name wins over the code of the same letters, which is given in hexadecimal.
    ("text", "CSTR"), ("TEXT", "CSTR"), ("0x54455854", "TEXT"),
])
def test_types_are_taken_as_sorv_attr_set_takes_them(path, given, code):
    assert sorv.Value(b"\1\0", given).type == code
    assert sorv.Value(given, b"\1\0").type == code
    sorv.set(path, "X", b"\1\0", type=given)
    assert kernel(path)["user.beos.X"] == code.encode() + b"\1\0"
    for refused in ("Int-33", "LONGER", "", "0x123456789"):
        with pytest.raises(ValueError, match="invalid type .*: a name \\(bool, int8"):
            sorv.Value(1, refused)


@pytest.mark.parametrize("code, form, low, high", INTEGERS)
def test_a_value_is_made_as_set_writes_it_with_its_range_checked(path, code, form, low, high):
    for number in (low, high):
        made = sorv.Value(number, code)
        assert made == sorv.Value(code, struct.pack(form, number)) and made.py == number
        sorv.set(path, "N", made)
        assert kernel(path)["user.beos.N"] == typed(code, struct.pack(form, number))
    for outside in (low - 1, high + 1):
        with pytest.raises(ValueError, match=f"invalid {code} value '{outside}': out of range"):
            sorv.Value(outside, code)


def test_a_value_of_each_kind_is_that_of_set():
    when = datetime.datetime(2040, 1, 1, tzinfo=UTC)
    cases = [
        (True, None, "BOOL", b"\1"),
        (-5, None, "LLNG", struct.pack("=q", -5)),
        (0.5, None, "DBLE", struct.pack("=d", 0.5)),
        (0.5, "FLOT", "FLOT", struct.pack("=f", 0.5)),
        (3, "double", "DBLE", struct.pack("=d", 3)),
        (when, None, "TIME", struct.pack("=q", int(when.timestamp()))),
        (2**31, "time", "TIME", struct.pack("=q", 2**31)),
        ("2024-05-01T09:30:00Z", "time", "TIME", struct.pack("=i", 1714555800)),
        ("Quarterly", None, "CSTR", b"Quarterly\0"),
        ("yes", "bool", "BOOL", b"\1"),
        (b"\x89PNG", None, "RAWT", b"\x89PNG"),
        (bytearray(b"ab"), "RECT", "RECT", b"ab"),
        (sorv.Value("LONG", b"\7\0\0\0"), None, "LONG", b"\7\0\0\0"),
    ]
    for given, type, code, raw in cases:
        assert sorv.Value(given, type) == sorv.Value(code, raw), (given, type)
        assert sorv.Value(value=given, type=type) == sorv.Value(code, raw), (given, type)
    with pytest.raises(ValueError, match="invalid FLOT value '1e\\+39': out of range"):
        sorv.Value(1e39, "FLOT")
    with pytest.raises(ValueError, match="invalid RECT value 'plain': RECT has no text form"):
        sorv.Value("plain", "RECT")
    for given, type in [(1.5, "LONG"), (3, "CSTR"), (object(), None),
                        (sorv.Value("LONG", b"\0\0\0\0"), "LONG"), (1, 1.5)]:
        with pytest.raises(TypeError):
            sorv.Value(given, type)
