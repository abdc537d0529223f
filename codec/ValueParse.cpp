#include "codec/ValueParse.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>

#include "codec/Encoding.h"
#include "codec/Text.h"
#include "codec/TimeText.h"
#include "codec/ValueTypes.h"

namespace sorv::codec {
namespace {

int digitValue(char c, int base) {
  int value = hexDigitValue(c);
  return value < base ? value : -1;
}

// What a number's text is: a sign, then decimal digits or "0x" and hexadecimal digits, whose
// magnitude fits 64 bits or passes them; or no number.
enum class Magnitude { kNone, kRead, kTooLarge };

Magnitude parseMagnitude(std::string_view text, bool* negative, uint64_t* magnitude) {
  *negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    *negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (startsWith(text, "0x") || startsWith(text, "0X")) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) {
    return Magnitude::kNone;
  }
  uint64_t value = 0;
  bool tooLarge = false;
  for (char c : text) {
    int digit = digitValue(c, base);
    if (digit < 0) {
      return Magnitude::kNone;
    }
    tooLarge = tooLarge || value > (std::numeric_limits<uint64_t>::max() - uint64_t(digit)) / base;
    value = value * base + uint64_t(digit);
  }
  *magnitude = value;
  return tooLarge ? Magnitude::kTooLarge : Magnitude::kRead;
}

void appendNumber(std::string* bytes, uint64_t value, size_t width) {
  // The machine's byte order: the bytes of the value as it sits in memory.
  if (width == 1) {
    uint8_t v = uint8_t(value);
    bytes->assign(reinterpret_cast<const char*>(&v), 1);
  } else if (width == 2) {
    uint16_t v = uint16_t(value);
    bytes->assign(reinterpret_cast<const char*>(&v), 2);
  } else if (width == 4) {
    uint32_t v = uint32_t(value);
    bytes->assign(reinterpret_cast<const char*>(&v), 4);
  } else {
    bytes->assign(reinterpret_cast<const char*>(&value), 8);
  }
}

bool parseInteger(const NumberType& number, std::string_view text, std::string* bytes,
                  std::string* problem) {
  bool negative;
  uint64_t magnitude;
  Magnitude read = parseMagnitude(text, &negative, &magnitude);
  if (read == Magnitude::kNone) {
    *problem = "not a decimal or 0x number";
    return false;
  }
  // The largest value of the width, and for a signed type the magnitude of the least one.
  unsigned bits = unsigned(number.width * 8);
  uint64_t most = bits == 64 ? UINT64_MAX : (uint64_t(1) << bits) - 1;
  if (number.isSigned) {
    most >>= 1;
  }
  bool fits;
  if (read == Magnitude::kTooLarge) {
    fits = false;
  } else if (!negative) {
    fits = magnitude <= most;
  } else if (!number.isSigned) {
    fits = magnitude == 0;
  } else {
    fits = magnitude <= most + 1;  // a signed type goes one further below zero
  }
  if (!fits) {
    char text[80];
    if (!number.isSigned) {
      snprintf(text, sizeof text, "out of range (0 to %" PRIu64 ")", most);
    } else {
      snprintf(text, sizeof text, "out of range (-%" PRIu64 " to %" PRIu64 ")", most + 1, most);
    }
    *problem = text;
    return false;
  }
  appendNumber(bytes, negative ? uint64_t(0) - magnitude : magnitude, number.width);
  return true;
}

// The text of a double-quoted value with backslash escapes: \\, \", \n, \t, \r and \ooo.
bool parseQuoted(std::string_view text, std::string* bytes) {
  if (text.size() < 2 || text.back() != '"') {
    return false;
  }
  text = text.substr(1, text.size() - 2);
  bytes->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      if (text[i] == '"') {
        return false;
      }
      bytes->push_back(text[i]);
      continue;
    }
    if (++i == text.size()) {
      return false;
    }
    char c = text[i];
    if (c >= '0' && c <= '7') {
      int value = 0;
      size_t end = i;
      while (end < text.size() && end < i + 3 && text[end] >= '0' && text[end] <= '7') {
        value = value * 8 + (text[end++] - '0');
      }
      if (value > 0xff) {
        return false;
      }
      bytes->push_back(char(value));
      i = end - 1;
      continue;
    }
    const char* escapes = "\\\\\"\"n\nt\tr\r";
    const char* found = nullptr;
    for (const char* e = escapes; *e != '\0'; e += 2) {
      if (*e == c) {
        found = e + 1;
      }
    }
    if (found == nullptr) {
      return false;
    }
    bytes->push_back(*found);
  }
  return true;
}

bool parseBytes(std::string_view text, std::string* bytes, std::string* problem) {
  if (startsWith(text, "0x") || startsWith(text, "0X")) {
    if (!decodeHex(text.substr(2), bytes)) {
      *problem = "0x takes an even number of hexadecimal digits";
      return false;
    }
    return true;
  }
  if (startsWith(text, "0s") || startsWith(text, "0S")) {
    if (!decodeBase64(text.substr(2), bytes)) {
      *problem = "0s takes base64 with its padding";
      return false;
    }
    return true;
  }
  if (startsWith(text, "\"")) {
    if (!parseQuoted(text, bytes)) {
      *problem =
          "a quoted text ends with a quote and takes the escapes \\\\, \\\", \\n, \\t, "
          "\\r and \\ooo";
      return false;
    }
    return true;
  }
  bytes->assign(text);
  return true;
}

// Whether the text is, without regard to case, the word.
bool isWord(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) {
    return false;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) {
      return false;
    }
  }
  return true;
}

// A decimal count of seconds over the whole range of a signed 64-bit count.
bool parseSecondCount(std::string_view text, int64_t* seconds) {
  bool negative = !text.empty() && text[0] == '-';
  std::string_view digits = negative ? text.substr(1) : text;
  if (digits.empty() || digits[0] == '-' || digits[0] == '+') {
    return false;
  }
  uint64_t magnitude;
  std::from_chars_result end =
      std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, 10);
  if (end.ec != std::errc() || end.ptr != digits.data() + digits.size() ||
      magnitude > uint64_t(INT64_MAX) + (negative ? 1 : 0)) {
    return false;
  }
  *seconds = negative ? int64_t(uint64_t(0) - magnitude) : int64_t(magnitude);
  return true;
}

// The bytes of a time: 4 when the count fits a signed 32-bit one, as every reader of TIME
// values takes them, else 8.
void appendTime(std::string* bytes, int64_t seconds) {
  bool narrow = seconds >= INT32_MIN && seconds <= INT32_MAX;
  appendNumber(bytes, uint64_t(seconds), narrow ? 4 : 8);
}

bool parseTimeValue(std::string_view text, std::string* bytes, std::string* problem) {
  int64_t count;
  if (isWord(text, "now")) {
    appendTime(bytes, std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count());
    return true;
  }
  if (parseSecondCount(text, &count)) {
    appendTime(bytes, count);
    return true;
  }
  ParsedTime parsed = parseTime(text);
  if (parsed.reading == TimeReading::kInvalid) {
    *problem = "not now, seconds since 1970 nor a date and time YYYY-MM-DD[THH:MM[:SS]][Z|+HH:MM]";
    return false;
  }
  if (parsed.reading == TimeReading::kSkipped) {
    *problem = "a local time that the clocks of this time zone skip";
    return false;
  }
  if (parsed.reading == TimeReading::kNoLeapSecond) {
    *problem = "no leap second in the rules of this time zone ends that minute";
    return false;
  }
  if (parsed.reading == TimeReading::kAmbiguous) {
    std::string earlier;
    std::string later;
    appendIsoTime(&earlier, parsed.seconds);
    appendIsoTime(&later, parsed.later);
    *problem = "a local time that occurs twice in this time zone, as " + earlier + " and as " +
               later + ": give it with its offset";
    return false;
  }
  appendTime(bytes, parsed.seconds);
  return true;
}

template <typename Float>
struct FloatLimits;

template <>
struct FloatLimits<float> {
  static constexpr const char* kRange = "out of range of FLOT (-3.4028235e+38 to 3.4028235e+38)";
  static constexpr const char* kTiny = "too near zero for FLOT, whose least magnitude is 1e-45";
};

template <>
struct FloatLimits<double> {
  static constexpr const char* kRange =
      "out of range of DBLE (-1.7976931348623157e+308 to 1.7976931348623157e+308)";
  static constexpr const char* kTiny = "too near zero for DBLE, whose least magnitude is 5e-324";
};

// Whether a decimal number that is out of a float type's range is so for being too near zero:
// its magnitude below 1 where a long double holds it, else by its digits and exponent.
bool isNearZero(std::string_view digits) {
  long double wide;
  std::from_chars_result read = std::from_chars(digits.data(), digits.data() + digits.size(), wide);
  if (read.ec == std::errc()) {
    return std::fabs(wide) < 1;
  }
  size_t exponent = digits.find_first_of("eE");
  if (exponent == std::string_view::npos) {
    // Without an exponent a number is near zero when all its digits before the point are 0.
    std::string_view whole = digits.substr(digits[0] == '-' ? 1 : 0);
    whole = whole.substr(0, whole.find('.'));
    return whole.find_first_not_of('0') == std::string_view::npos;
  }
  return exponent + 1 < digits.size() && digits[exponent + 1] == '-';
}

// A decimal number, inf, infinity or nan (of either case, with an optional sign; -nan has its
// sign bit set), read to the nearest value of the type. A number too large for the type, or too
// small for its least denormal, is refused rather than stored as an infinity or zero.
template <typename Float>
bool parseFloatText(std::string_view text, Float* number, std::string* problem) {
  std::string_view digits = text;
  bool plus = !digits.empty() && digits[0] == '+';
  if (plus) {
    digits.remove_prefix(1);
  }
  if (digits.empty() || (plus && digits[0] == '-') || digits.find('(') != std::string_view::npos) {
    *problem = digits.find('(') != std::string_view::npos
                   ? "a NaN with a payload is given as 0x and the bytes that get -e hex shows"
                   : "not a decimal number, inf or nan";
    return false;
  }
  const char* end = digits.data() + digits.size();
  std::from_chars_result read = std::from_chars(digits.data(), end, *number);
  if (read.ptr != end || (read.ec != std::errc() && read.ec != std::errc::result_out_of_range)) {
    *problem = "not a decimal number, inf or nan";
    return false;
  }
  if (read.ec == std::errc::result_out_of_range) {
    *problem = isNearZero(digits) ? FloatLimits<Float>::kTiny : FloatLimits<Float>::kRange;
    return false;
  }
  return true;
}

bool parseFloat(const NumberType& number, std::string_view text, std::string* bytes,
                std::string* problem) {
  // The stored bytes themselves, as get -e hex shows them, for a NaN with a payload.
  if (startsWith(text, "0x") || startsWith(text, "0X")) {
    if (text.size() != 2 + number.width * 2 || !decodeHex(text.substr(2), bytes)) {
      *problem = "0x takes the " + std::to_string(number.width * 2) +
                 " hexadecimal digits of the stored bytes";
      return false;
    }
    return true;
  }
  if (number.width == 4) {
    float single;
    if (!parseFloatText(text, &single, problem)) {
      return false;
    }
    bytes->assign(reinterpret_cast<const char*>(&single), 4);
  } else {
    double twice;
    if (!parseFloatText(text, &twice, problem)) {
      return false;
    }
    bytes->assign(reinterpret_cast<const char*>(&twice), 8);
  }
  return true;
}

}  // namespace

bool parseValue(type_code type, std::string_view text, std::string* bytes, std::string* problem) {
  if (isStringType(type)) {
    bytes->assign(text);
    bytes->push_back('\0');
    return true;
  }
  if (type == B_BOOL_TYPE) {
    for (std::string_view word : {"true", "yes", "on"}) {
      if (isWord(text, word)) {
        bytes->assign(1, '\1');
        return true;
      }
    }
    for (std::string_view word : {"false", "no", "off"}) {
      if (isWord(text, word)) {
        bytes->assign(1, '\0');
        return true;
      }
    }
    // The byte as a number too, as a value other than 0 and 1 is shown.
    if (!parseInteger(*numberType(B_UINT8_TYPE), text, bytes, problem)) {
      *problem = "not true, false, yes, no, on, off or a number from 0 to 255";
      return false;
    }
    return true;
  }
  if (type == B_TIME_TYPE) {
    return parseTimeValue(text, bytes, problem);
  }
  if (const NumberType* number = numberType(type); number != nullptr) {
    if (number->kind == NumberKind::kFloat) {
      return parseFloat(*number, text, bytes, problem);
    }
    return parseInteger(*number, text, bytes, problem);
  }
  return parseBytes(text, bytes, problem);
}

}  // namespace sorv::codec
