#include "codec/ValueParse.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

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

bool parseTimeValue(std::string_view text, std::string* bytes, std::string* problem) {
  ParsedTime parsed = parseTime(text);
  if (parsed.reading == TimeReading::kInvalid) {
    *problem = "not seconds since 1970 nor a date and time YYYY-MM-DD[THH:MM[:SS]][Z|+HH:MM]";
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
  if (parsed.seconds < INT32_MIN || parsed.seconds > INT32_MAX) {
    *problem = "out of range of a 32-bit count of seconds (1901-12-13 to 2038-01-19)";
    return false;
  }
  appendNumber(bytes, uint64_t(parsed.seconds), 4);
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
    if (text == "true" || text == "false") {
      bytes->assign(1, text == "true" ? '\1' : '\0');
      return true;
    }
    // The byte as a number too, as a value other than 0 and 1 is shown.
    if (!parseInteger(*numberType(B_UINT8_TYPE), text, bytes, problem)) {
      *problem = "not true, false or a number from 0 to 255";
      return false;
    }
    return true;
  }
  if (type == B_TIME_TYPE) {
    return parseTimeValue(text, bytes, problem);
  }
  if (const NumberType* number = numberType(type); number != nullptr) {
    return parseInteger(*number, text, bytes, problem);
  }
  return parseBytes(text, bytes, problem);
}

}  // namespace sorv::codec
