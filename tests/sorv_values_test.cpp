// sorv/attributes.h on real files: values set from text and read back, and their accessors.

#include <cstring>
#include <limits>
#include <optional>
#include <sstream>

#include "platform/Errors.h"
#include "sorv/attributes.h"
#include "tests/SorvFixture.h"

namespace {

// The bytes of a number as the machine stores it.
template <typename Number>
std::string native(Number number) {
  // The width comes from the argument's type, so a caller picks it with a cast: int32_t(7) gives 4
  // bytes, int64_t(7) gives 8. The order is the host's, so the expected bytes hold on either
  // endianness.
  std::string bytes(sizeof number, '\0');
  memcpy(bytes.data(), &number, sizeof number);
  return bytes;
}

std::string typeBytes(type_code type) {
  // The highest byte comes first whatever the machine's byte order, so B_STRING_TYPE gives "CSTR".
  // Each cast to char keeps the low 8 bits of the shifted code.
  return {char(type >> 24), char(type >> 16), char(type >> 8), char(type)};
}

// What each accessor gives, on one line, so that a case shows all of them at once.
std::string readings(const sorv::value& read) {
  std::ostringstream out;
  // Takes an optional of whatever type an accessor returns. Each reading ends in a space, the last
  // one too, so the expected strings must end in one.
  auto show = [&](const char* name, const auto& reading) {
    out << name << "=";
    // This asks whether there is a reading, not whether it is true: a false BOOL shows as
    // "bool=0", and only a missing reading shows as "none".
    if (reading) {
      out << *reading;
    } else {
      out << "none";
    }
    out << " ";
  };
  show("int64", read.as_int64());
  show("uint64", read.as_uint64());
  show("bool", read.as_bool());
  // A time point is shown as its count since the epoch, because the stream needs a plain number.
  // With no time reading the optional stays empty and shows "none".
  std::optional<int64_t> seconds;
  if (std::optional<sorv::time_point> when = read.as_time()) {
    seconds = when->time_since_epoch().count();
  }
  show("time", seconds);
  show("text", read.as_text());
  return out.str();
}

// Runs a text through set, looks at the stored bytes apart from get, then reads them back. A
// mistake that set and get share would cancel out in a plain round trip, but not against the
// stored bytes.
class SorvValueTest : public SorvTest {
 protected:
  // Sets N from the text, checks what the kernel stores and gives what get reads back.
  std::optional<sorv::value> setAndGet(type_code type, const std::string& text,
                                       const std::string& bytes) {
    std::error_code error = sorv::set(path, "N", type, text);
    EXPECT_FALSE(error) << text << ": " << error.message();
    // The attribute holds the four characters of its type and then the payload, so the expected
    // bytes are given to this helper without the type.
    EXPECT_EQ(stored("user.beos.N"), typeBytes(type) + bytes) << text;
    sorv::result<sorv::value> got = sorv::get(path, "N");
    if (!got) {
      // An ASSERT returns void and cannot be used in a function that gives a value. The empty
      // optional lets the caller skip its further checks and go on with the next case.
      ADD_FAILURE() << text << ": " << got.error().message();
      return std::nullopt;
    }
    EXPECT_EQ(*got, sorv::value(type, bytes)) << text;
    return *got;
  }
};

TEST_F(SorvValueTest, EveryNumberTypeAtItsWidthAndTheEndsOfItsRange) {
  // The least value cannot be written as a plain literal: the minus is applied to
  // 9223372036854775808, which does not fit int64_t.
  constexpr int64_t kLeast = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
  struct Case {
    type_code type;
    const char* text;
    std::string bytes;
    std::string readings;
  } cases[] = {
      {B_INT8_TYPE, "-128", native(int8_t(-128)),
       "int64=-128 uint64=none bool=none time=none text=none "},
      {B_INT8_TYPE, "127", native(int8_t(127)),
       "int64=127 uint64=127 bool=none time=none text=none "},
      {B_UINT8_TYPE, "255", native(uint8_t(255)),
       "int64=255 uint64=255 bool=none time=none text=none "},
      {B_INT16_TYPE, "-32768", native(int16_t(-32768)),
       "int64=-32768 uint64=none bool=none time=none text=none "},
      {B_INT16_TYPE, "0x7fff", native(int16_t(32767)),
       "int64=32767 uint64=32767 bool=none time=none text=none "},
      {B_UINT16_TYPE, "65535", native(uint16_t(65535)),
       "int64=65535 uint64=65535 bool=none time=none text=none "},
      {B_INT32_TYPE, "-2147483648", native(int32_t(INT32_MIN)),
       "int64=-2147483648 uint64=none bool=none time=none text=none "},
      {B_INT32_TYPE, "2147483647", native(int32_t(INT32_MAX)),
       "int64=2147483647 uint64=2147483647 bool=none time=none text=none "},
      {B_UINT32_TYPE, "4294967295", native(uint32_t(UINT32_MAX)),
       "int64=4294967295 uint64=4294967295 bool=none time=none text=none "},
      {B_INT64_TYPE, "-9223372036854775808", native(kLeast),
       "int64=-9223372036854775808 uint64=none bool=none time=none text=none "},
      {B_INT64_TYPE, "9223372036854775807", native(kMost),
       "int64=9223372036854775807 uint64=9223372036854775807 bool=none time=none text=none "},
      // Above INT64_MAX an unsigned number has no reading as int64_t.
      {B_UINT64_TYPE, "18446744073709551615", native(uint64_t(UINT64_MAX)),
       "int64=none uint64=18446744073709551615 bool=none time=none text=none "},
      {B_UINT64_TYPE, "0x8000000000000000", native(uint64_t(1) << 63),
       "int64=none uint64=9223372036854775808 bool=none time=none text=none "},
      {B_BOOL_TYPE, "true", native(uint8_t(1)), "int64=1 uint64=1 bool=1 time=none text=none "},
      {B_BOOL_TYPE, "0", native(uint8_t(0)), "int64=0 uint64=0 bool=0 time=none text=none "},
  };
  for (const Case& c : cases) {
    // A failed get was already reported by setAndGet, so only the readings of this case are left
    // out.
    if (std::optional<sorv::value> got = setAndGet(c.type, c.text, c.bytes)) {
      EXPECT_EQ(readings(*got), c.readings) << c.text;
    }
  }
}

// Most whole numbers here lie one past an end, such as 128 for the 8-bit type. The fractions fail
// both ways: 1e400 and -1e39 are too large, while -2e-324 and 7e-46 lie below half the smallest
// subnormal of their type (about 4.9e-324 and 1.4e-45) and would round to zero.
TEST_F(SorvValueTest, ANumberOutsideItsTypesRangeIsRefusedAndNothingWritten) {
  struct Case {
    type_code type;
    const char* text;
  } cases[] = {
      {B_INT8_TYPE, "128"},
      {B_INT8_TYPE, "-129"},
      {B_UINT8_TYPE, "-1"},
      {B_INT16_TYPE, "-32769"},
      {B_UINT16_TYPE, "65536"},
      {B_INT32_TYPE, "2147483648"},
      {B_UINT32_TYPE, "4294967296"},
      {B_UINT32_TYPE, "-1"},
      {B_INT64_TYPE, "9223372036854775808"},
      {B_UINT64_TYPE, "18446744073709551616"},
      {B_BOOL_TYPE, "256"},
      {B_TIME_TYPE, "9223372036854775808"},
      {B_TIME_TYPE, "-9223372036854775809"},
      {B_DOUBLE_TYPE, "1e400"},
      {B_DOUBLE_TYPE, "-2e-324"},
      {B_FLOAT_TYPE, "-1e39"},
      {B_FLOAT_TYPE, "7e-46"},
  };
  for (const Case& c : cases) {
    // A new string for each case, so a message left by an earlier one cannot satisfy the search
    // below.
    std::string problem;
    // The mode is spelled out only to reach the message argument that follows it.
    EXPECT_EQ(sorv::set(path, "N", c.type, c.text, sorv::existing::replace, &problem),
              std::errc::invalid_argument)
        << c.text;
    EXPECT_NE(problem.find(c.text), std::string::npos) << problem;
  }
  // One look after the loop is enough: the file starts with no attributes, so a write by any of
  // the refused calls would still show here.
  EXPECT_EQ(state(), "");
}

// A bare number is taken as the count itself, a date is turned into one. Midnight at +01:00 is
// 23:00 UTC of the day before, hence -3600. The pairs around INT32_MAX and INT32_MIN are one
// second apart and must change the width from 4 bytes to 8.
TEST_F(SorvValueTest, TimeIsASignedCountOfSecondsIn4BytesWhereItFitsElse8) {
  struct Case {
    const char* text;
    int64_t seconds;
  } cases[] = {
      {"2024-02-29T23:59:58Z", 1709251198},
      {"0", 0},
      {"1970-01-01T00:00:00+01:00", -3600},
      {"-2147483648", INT32_MIN},
      {"2038-01-19T03:14:07Z", INT32_MAX},
      {"2038-01-19T03:14:08Z", int64_t(INT32_MAX) + 1},
      {"1901-12-13T20:45:51Z", int64_t(INT32_MIN) - 1},
      {"2040-01-01T00:00Z", 2208988800},
      {"9999-12-31T23:59:59Z", 253402300799},
      {"0000-01-01T00:00:00Z", -62167219200},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
  };
  for (const Case& c : cases) {
    // Both ends belong to the narrow form: 2147483647 takes 4 bytes and 2147483648 takes 8.
    bool narrow = c.seconds >= INT32_MIN && c.seconds <= INT32_MAX;
    std::string bytes = narrow ? native(int32_t(c.seconds)) : native(c.seconds);
    if (std::optional<sorv::value> got = setAndGet(B_TIME_TYPE, c.text, bytes)) {
      EXPECT_EQ(got->as_time(), sorv::time_point(std::chrono::seconds(c.seconds))) << c.text;
      // A time before 1970 in 4 bytes must keep its sign when widened, so -3600 may not come back
      // as 4294963696.
      EXPECT_EQ(got->as_int64(), c.seconds) << c.text;
      // A value made from the time point must choose the same width as one set from text, or the
      // two would differ in their bytes. The fallback only avoids reading an empty optional; the
      // check of as_time above reports that case.
      EXPECT_EQ(sorv::value::of(got->as_time().value_or(sorv::time_point())), *got) << c.text;
    }
  }
}

// The lengths are given because a string made from a plain literal stops at its first NUL:
// "CSTRHello" and its NUL are 4 + 5 + 1 = 10 bytes. "LONGabcd" has the right width for its number
// type, so it shows that the type, not the look of the bytes, decides whether there is a text.
TEST_F(SorvValueTest, TextWithAndWithoutTheClosingNul) {
  struct Case {
    const char* name;
    std::string stored;
    std::optional<std::string> text;
  } cases[] = {
      {"Closed", std::string("CSTRHello\0", 10), "Hello"},
      {"Open", "CSTRHello", "Hello"},
      {"Inner", std::string("CSTRab\0cd", 9), "ab"},
      {"Empty", "CSTR", ""},
      {"Mime", std::string("MIMStext/plain\0", 15), "text/plain"},
      {"Utf8", "MIME\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
      // A raw value has no reading as text, printable or not.
      {"Raw", "RAWThello", std::nullopt},
      {"Number", "LONGabcd", std::nullopt},
  };
  for (const Case& c : cases) {
    // The bytes are stored directly, not through set, because set adds a closing NUL and the cases
    // without one could not be made with it.
    setAttr(std::string("user.beos.") + c.name, c.stored);
    sorv::result<sorv::value> got = sorv::get(path, c.name);
    ASSERT_TRUE(got) << c.name << ": " << got.error().message();
    // bytes() gives all that follows the 4 bytes of type, NULs included. For Inner that is "ab", a
    // NUL and "cd", while as_text ends at the NUL.
    EXPECT_EQ(got->bytes(), c.stored.substr(4)) << c.name;
    EXPECT_EQ(got->as_text(), c.text) << c.name;
  }
  // set gives a text its closing NUL.
  ASSERT_FALSE(sorv::set(path, "Set", B_STRING_TYPE, "Hello"));
  EXPECT_EQ(stored("user.beos.Set"), std::string("CSTRHello\0", 10));
  ASSERT_FALSE(sorv::set(path, "SetEmpty", B_MIME_STRING_TYPE, ""));
  // An empty text still stores its NUL, 4 + 1 bytes, and reads back below as an empty text, not as
  // none.
  EXPECT_EQ(stored("user.beos.SetEmpty"), std::string("MIMS\0", 5));
  EXPECT_EQ(sorv::get(path, "SetEmpty")->as_text(), "");
}

// A LONG needs exactly 4 bytes, so 3 and 5 both fail; a TIME may have 4 or 8, so 6 fits neither.
// The raw value has the 4 bytes of an int32_t, yet its type gives them no reading as a number.
TEST_F(SorvValueTest, BytesThatDoNotFitTheirTypeHaveNoReading) {
  const char* none = "int64=none uint64=none bool=none time=none text=none ";
  struct Case {
    const char* name;
    std::string stored;
    std::string readings;
  } cases[] = {
      {"Short", "LONGabc", none},
      {"Long", "LONGabcde", none},
      {"Time", "TIME" + native(int64_t(0)).substr(0, 6), none},
      {"Empty", "ULLG", none},
      {"Raw", "RAWT" + native(int32_t(7)), none},
      // A BOOL byte other than 0 is true; a number of another type is no BOOL.
      {"Bool", "BOOL\x02", "int64=2 uint64=2 bool=1 time=none text=none "},
      {"Byte", "UBYT\x01", "int64=1 uint64=1 bool=none time=none text=none "},
  };
  for (const Case& c : cases) {
    setAttr(std::string("user.beos.") + c.name, c.stored);
    sorv::result<sorv::value> got = sorv::get(path, c.name);
    // Bytes of the wrong length are no error of get: the value is returned, and only its accessors
    // give nothing.
    ASSERT_TRUE(got) << c.name << ": " << got.error().message();
    EXPECT_EQ(readings(*got), c.readings) << c.name;
  }
}

TEST_F(SorvValueTest, AValueAsItIsGoesFromOneFileToAnotherExactToTheByte) {
  // rfind from position 0 can match only at the start, so this tests for a prefix and does not
  // search the whole path.
  if (gSorvDirectory.path().rfind("/dev/shm/", 0) != 0) {
    GTEST_SKIP() << "needs tmpfs for a value this large";
  }
  std::string bytes;
  for (int i = 0; i < 60000; ++i) {
    // Only the low 8 bits of the product are kept, so i = 37 gives 259 - 256 = 3. As 7 is odd,
    // each 256 steps pass through every byte value, NUL among them. With the type in front the
    // value is 60004 bytes, below the 65536 that Linux allows.
    bytes.push_back(char(i * 7));
  }
  ASSERT_FALSE(sorv::set(path, "Blob", sorv::value(B_RAW_TYPE, bytes)));
  // A name that already begins with "user." is used as it stands and its payload is stored bare,
  // without the 4 bytes of type that Blob gets.
  ASSERT_FALSE(sorv::set(path, "user.blob", sorv::value(B_RAW_TYPE, bytes)));
  EXPECT_EQ(stored("user.beos.Blob"), "RAWT" + bytes);
  EXPECT_EQ(stored("user.blob"), bytes);
  std::string copy = at("copy");
  // The target has to exist before set can give it attributes; it starts with none, which the
  // first refuse below needs.
  std::ofstream(copy) << "";
  for (const char* name : {"Blob", "user.blob"}) {
    sorv::result<sorv::value> got = sorv::get(path, name);
    ASSERT_TRUE(got) << name << ": " << got.error().message();
    EXPECT_EQ(got->bytes(), bytes) << name;
    // With refuse the first set passes because the copy lacks the name; the same call again must
    // find it there and give file_exists.
    EXPECT_FALSE(sorv::set(copy, name, *got, sorv::existing::refuse)) << name;
    EXPECT_EQ(sorv::set(copy, name, *got, sorv::existing::refuse), std::errc::file_exists);
  }
  EXPECT_EQ(storedAt(copy, "user.beos.Blob"), "RAWT" + bytes);
  EXPECT_EQ(storedAt(copy, "user.blob"), bytes);
}

TEST(SorvValueTextTest, AValueIsWrittenAsSorvAttrShowsIt) {
  // A time is shown in the local zone, so the zone is fixed first; tzset makes the C library read
  // TZ again. In UTC 62 seconds are 00:01:02.
  setenv("TZ", "UTC", 1);
  tzset();
  struct Case {
    sorv::value shown;
    const char* text;
  } cases[] = {
      {sorv::value(B_INT32_TYPE, native(int32_t(-42))), "-42"},
      {sorv::value(B_TIME_TYPE, native(int32_t(62))), "1970/01/01, 00:01:02"},
      {sorv::value(B_STRING_TYPE, std::string("Hello\0", 6)), "Hello"},
      {sorv::value(B_RAW_TYPE, "https://example.org/"), "\"https://example.org/\""},
      {sorv::value(B_RAW_TYPE, std::string("\0\xff", 2)), "0x00ff"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    out << c.shown;
    // Writing a value must leave the stream usable, with no error bit set, for whatever is written
    // after it.
    EXPECT_TRUE(out.good());
    EXPECT_EQ(out.str(), c.text);
  }
}

// The integer form of of() checks the number against the range of the type. BOOL takes a whole
// byte, so 255 is kept as 255 and not turned into 1, and 256 is refused. Types that hold no
// integer, such as float64, text and raw, refuse even 1.
TEST(SorvValueOfTest, NumbersAreMadeAtTheEndsOfTheirTypesAndRefusedPastThem) {
  struct Case {
    int64_t number;
    type_code type;
    std::optional<std::string> bytes;  // none: refused
  } cases[] = {
      {-128, sorv::type::int8, native(int8_t(-128))},
      {127, sorv::type::int8, native(int8_t(127))},
      {-129, sorv::type::int8, std::nullopt},
      {128, sorv::type::int8, std::nullopt},
      {0, sorv::type::uint8, native(uint8_t(0))},
      {255, sorv::type::uint8, native(uint8_t(255))},
      {-1, sorv::type::uint8, std::nullopt},
      {256, sorv::type::uint8, std::nullopt},
      {255, sorv::type::boolean, native(uint8_t(255))},
      {256, sorv::type::boolean, std::nullopt},
      {-32768, sorv::type::int16, native(int16_t(-32768))},
      {65535, sorv::type::uint16, native(uint16_t(65535))},
      {65536, sorv::type::uint16, std::nullopt},
      {INT32_MIN, sorv::type::int32, native(int32_t(INT32_MIN))},
      {int64_t(INT32_MAX) + 1, sorv::type::int32, std::nullopt},
      {4294967295, sorv::type::uint32, native(uint32_t(4294967295u))},
      {4294967296, sorv::type::uint32, std::nullopt},
      {INT64_MIN, sorv::type::int64, native(int64_t(INT64_MIN))},
      {INT64_MAX, sorv::type::uint64, native(uint64_t(INT64_MAX))},
      {-1, sorv::type::uint64, std::nullopt},
      // TIME in 4 bytes where the count fits 32 bits, else in 8.
      {INT32_MAX, sorv::type::time, native(int32_t(INT32_MAX))},
      {int64_t(INT32_MAX) + 1, sorv::type::time, native(int64_t(INT32_MAX) + 1)},
      {INT32_MIN, sorv::type::time, native(int32_t(INT32_MIN))},
      {int64_t(INT32_MIN) - 1, sorv::type::time, native(int64_t(INT32_MIN) - 1)},
      {1, sorv::type::float64, std::nullopt},
      {1, sorv::type::text, std::nullopt},
      {1, sorv::type::raw, std::nullopt},
  };
  for (const Case& c : cases) {
    sorv::result<sorv::value> made = sorv::value::of(c.number, c.type);
    if (!c.bytes) {
      EXPECT_EQ(made.error(), std::errc::invalid_argument) << c.number;
      // A refused case stops here, since the checks below read the value and a result that holds
      // an error has none.
      continue;
    }
    ASSERT_TRUE(made) << c.number;
    EXPECT_EQ(made->type(), c.type) << c.number;
    EXPECT_EQ(made->bytes(), *c.bytes) << c.number;
    EXPECT_EQ(made->as_int64(), c.type == sorv::type::uint64 && c.number < 0
                                    ? std::nullopt
                                    : std::optional<int64_t>(c.number))
        << c.number;
  }
  // The bytes are compared because -0.0 == 0.0 holds: a lost sign would pass a comparison of the
  // numbers.
  EXPECT_EQ(sorv::value::of(-0.0).bytes(), native(-0.0));
  // The smallest subnormal float must survive the way to double; every float has an exact double,
  // so plain equality is right.
  EXPECT_EQ(sorv::value::of(std::numeric_limits<float>::denorm_min()).as_double(),
            double(std::numeric_limits<float>::denorm_min()));
  // Five bytes are not the eight of a double, so there is no reading.
  EXPECT_EQ(sorv::value(B_DOUBLE_TYPE, "short").as_double(), std::nullopt);
  // A fraction must not be cut to 0 to give an integer.
  EXPECT_EQ(sorv::value::of(0.5).as_int64(), std::nullopt);
}

TEST(SorvValueParseTest, TextIsReadAsSetReadsItWithTheSentenceOfARefusal) {
  // A type without a text form of its own: it takes bytes written as hex, so "0x0102" gives two
  // bytes, but refuses "3.14", and the sentence lists the forms that would do.
  const type_code rect = sorv::make_type_code('R', 'E', 'C', 'T');
  struct Case {
    std::string text;
    type_code type;
    std::string bytes;    // when read
    std::string problem;  // when refused
  } cases[] = {
      {"-128", sorv::type::int8, native(int8_t(-128)), ""},
      {"127", sorv::type::int8, native(int8_t(127)), ""},
      {"-129", sorv::type::int8, "", "invalid BYTE value '-129': out of range (-128 to 127)"},
      {"128", sorv::type::int8, "", "invalid BYTE value '128': out of range (-128 to 127)"},
      {"0xffffffffffffffff", sorv::type::uint64, native(UINT64_MAX), ""},
      {"18446744073709551616", sorv::type::uint64, "",
       "invalid ULLG value '18446744073709551616': out of range (0 to 18446744073709551615)"},
      {"yes", sorv::type::boolean, native(uint8_t(1)), ""},
      {"3.4028235e+38", sorv::type::float32, native(3.4028235e+38f), ""},
      {"1e39", sorv::type::float32, "",
       "invalid FLOT value '1e39': out of range of FLOT (-3.4028235e+38 to 3.4028235e+38)"},
      {"2038-01-19T03:14:08Z", sorv::type::time, native(int64_t(INT32_MAX) + 1), ""},
      {"Quarterly", sorv::type::text, std::string("Quarterly\0", 10), ""},
      {"0x0102", rect, "\x01\x02", ""},
      {"3.14", rect, "",
       "invalid RECT value '3.14': RECT has no text form: give 0x and hex digits, 0s and base64 "
       "or \"quoted text\""},
      {"plain", sorv::type::raw, "plain", ""},
  };
  for (const Case& c : cases) {
    // The string starts with old text so that a parse that succeeds must clear it: the cases that
    // are read expect it empty.
    std::string problem = "left from before";
    sorv::result<sorv::value> parsed = sorv::value::parse(c.text, c.type, &problem);
    EXPECT_EQ(problem, c.problem) << c.text;
    // An empty problem marks a case that is read. For the others the bytes column has no meaning
    // and is not looked at.
    if (!c.problem.empty()) {
      EXPECT_EQ(parsed.error(), std::errc::invalid_argument) << c.text;
      // The message pointer may be left out, and the refusal must be the same without it.
      EXPECT_EQ(sorv::value::parse(c.text, c.type).error(), std::errc::invalid_argument);
      continue;
    }
    ASSERT_TRUE(parsed) << c.text;
    // The closing NUL depends on the type: "Quarterly" as text becomes 9 + 1 bytes, "plain" as raw
    // stays at 5.
    EXPECT_EQ(*parsed, sorv::value(c.type, c.bytes)) << c.text;
  }
}

}  // namespace

#ifndef NDEBUG
// Built only without NDEBUG, because that macro removes the assert and the dereferences below
// would then not end the process.
TEST(SorvResultDeathTest, TheValueOfAnErrorAssertsInADebugBuild) {
  sorv::result<sorv::value> missing = sorv::make_error_code(B_ENTRY_NOT_FOUND);
  EXPECT_FALSE(missing.has_value());
  // value_or is the way to read a result that may hold an error: it gives the fallback and does
  // not assert.
  EXPECT_EQ(missing.value_or(sorv::value(B_RAW_TYPE, "fallback")).bytes(), "fallback");
  // EXPECT_DEATH runs the statement in a child process and matches the text against what it writes
  // to stderr, so the test itself lives on to try operator-> as well.
  EXPECT_DEATH((void)*missing, "the value of a result that holds an error");
  EXPECT_DEATH((void)missing->type(), "the value of a result that holds an error");
}
#endif
