/*
 * Turns the text of a value into the bytes to store for its type, and converts type codes from and
 * to text. parseValue picks the path by type: strings are taken literally, booleans, times and
 * integers are checked and stored at a fixed width, and the other types go to parseBytes with its
 * 0x, 0s and quoted forms. Failures in parseValue return false with the reason in problem. No
 * state is kept between calls.
 */
#include "attrtool/ValueParse.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

#include "attrtool/Encoding.h"
#include "attrtool/TimeText.h"

namespace attrtool {
namespace {

constexpr type_code kBool = makeTypeCode('B', 'O', 'O', 'L');
constexpr type_code kTime = makeTypeCode('T', 'I', 'M', 'E');

// width is the stored size in bytes. A least of 0 also marks the type as unsigned, which
// parseInteger relies on.
struct Range {
  type_code type;
  size_t width;
  int64_t least;
  uint64_t most;
};

constexpr Range kRanges[] = {
    {makeTypeCode('B', 'Y', 'T', 'E'), 1, INT8_MIN, INT8_MAX},
    {makeTypeCode('S', 'H', 'R', 'T'), 2, INT16_MIN, INT16_MAX},
    {makeTypeCode('L', 'O', 'N', 'G'), 4, INT32_MIN, INT32_MAX},
    {makeTypeCode('L', 'L', 'N', 'G'), 8, INT64_MIN, INT64_MAX},
    {makeTypeCode('U', 'B', 'Y', 'T'), 1, 0, UINT8_MAX},
    {makeTypeCode('U', 'S', 'H', 'T'), 2, 0, UINT16_MAX},
    {makeTypeCode('U', 'L', 'N', 'G'), 4, 0, UINT32_MAX},
    {makeTypeCode('U', 'L', 'L', 'G'), 8, 0, UINT64_MAX},
};

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The 99 for a character that is no digit is past both bases, so it ends as -1, as does 'a' in
// base 10.
int digitValue(char c, int base) {
  int value = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : 99;
  return value < base ? value : -1;
}

// A sign, then decimal digits or "0x" and hexadecimal digits; false when that is not what the
// text is or the magnitude passes 64 bits.
bool parseMagnitude(std::string_view text, bool* negative, uint64_t* magnitude) {
  *negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    *negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  // The sign is already gone, so "-0x10" is read as minus 16.
  if (startsWith(text, "0x") || startsWith(text, "0X")) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) {
    return false;
  }
  uint64_t value = 0;
  for (char c : text) {
    int digit = digitValue(c, base);
    // Tests before multiplying, since the product could wrap. In base 10, after
    // 1844674407370955161 a further 5 still fits and gives the largest 64-bit value, while a 6 is
    // refused.
    if (digit < 0 || value > (std::numeric_limits<uint64_t>::max() - uint64_t(digit)) / base) {
      return false;
    }
    value = value * base + uint64_t(digit);
  }
  *magnitude = value;
  return true;
}

// Replaces what bytes held, despite the name. The value is cut to its low width bytes, so the
// caller must have checked the range.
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

bool parseInteger(const Range& range, std::string_view text, std::string* bytes,
                  std::string* problem) {
  bool negative;
  uint64_t magnitude;
  if (!parseMagnitude(text, &negative, &magnitude)) {
    *problem = "not a decimal or 0x number";
    return false;
  }
  bool fits;
  if (!negative) {
    fits = magnitude <= range.most;
  } else if (range.least == 0) {
    // "-0" is accepted for an unsigned type.
    fits = magnitude == 0;
  } else {
    // For BYTE, most is 127, so a magnitude of 128 passes and "-128" is valid. The sum cannot
    // wrap, because the unsigned types took the branch above.
    fits = magnitude <= range.most + 1;  // a signed type goes one further below zero
  }
  if (!fits) {
    char text[80];
    if (range.least == 0) {
      snprintf(text, sizeof text, "out of range (0 to %" PRIu64 ")", range.most);
    } else {
      snprintf(text, sizeof text, "out of range (%" PRId64 " to %" PRIu64 ")", range.least,
               range.most);
    }
    *problem = text;
    return false;
  }
  // Subtracting from zero gives the two's complement: 128 becomes 0xffffffffffffff80, whose low
  // byte 0x80 is -128 in one byte.
  appendNumber(bytes, negative ? uint64_t(0) - magnitude : magnitude, range.width);
  return true;
}

// The text of a double-quoted value with backslash escapes: \\, \", \n, \t, \r and \ooo.
bool parseQuoted(std::string_view text, std::string* bytes) {
  // The caller has seen the opening quote. The size test keeps a lone quote from serving as both
  // ends. On a later failure bytes may hold part of the text.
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
    // A backslash at the end means that the closing quote was itself escaped, so the text has no
    // end.
    if (++i == text.size()) {
      return false;
    }
    char c = text[i];
    if (c >= '0' && c <= '7') {
      int value = 0;
      size_t end = i;
      // Takes at most three octal digits: \1019 is the byte 65 followed by the character 9, and
      // \400 is 256 and refused below.
      while (end < text.size() && end < i + 3 && text[end] >= '0' && text[end] <= '7') {
        value = value * 8 + (text[end++] - '0');
      }
      if (value > 0xff) {
        return false;
      }
      bytes->push_back(char(value));
      // Stops on the last digit, because the loop's own step moves past it.
      i = end - 1;
      continue;
    }
    const char* escapes = "\\\\\"\"n\nt\tr\r";
    const char* found = nullptr;
    // The table holds pairs of an escape character and the byte it stands for, hence the steps of
    // two.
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

// The prefix decides the form: 0x41 is one byte, while "0x41" in double quotes is four characters.
// Text without a known prefix is stored as it is, with no NUL added.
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

}  // namespace

// The 0x test comes first, so the four characters 0x41 are the number 0x41 and not a
// four-character code. Up to 8 digits fill the 32 bits without overflow.
bool parseTypeCode(std::string_view text, type_code* type) {
  if (startsWith(text, "0x") || startsWith(text, "0X")) {
    std::string_view digits = text.substr(2);
    if (digits.empty() || digits.size() > 8) {
      return false;
    }
    type_code code = 0;
    for (char c : digits) {
      int digit = digitValue(c, 16);
      if (digit < 0) {
        return false;
      }
      code = code * 16 + type_code(digit);
    }
    *type = code;
    return true;
  }
  if (text.size() != 4) {
    return false;
  }
  *type = makeTypeCode(text[0], text[1], text[2], text[3]);
  return true;
}

std::string typeCodeText(type_code type) {
  char code[4] = {char(type >> 24), char(type >> 16), char(type >> 8), char(type)};
  bool printable = true;
  // Both bounds are needed: a byte above 0x7f is negative where char is signed and large where it
  // is not. One unprintable byte turns the whole code into digits, as 1 becomes 0x00000001.
  for (char c : code) {
    printable = printable && c >= 0x20 && c < 0x7f;
  }
  if (printable) {
    return std::string(code, sizeof code);
  }
  char text[16];
  snprintf(text, sizeof text, "0x%08x", unsigned(type));
  return text;
}

bool parseValue(type_code type, std::string_view text, std::string* bytes, std::string* problem) {
  // Prefixes and quotes have no meaning for these types: 0x41 is stored as four characters and the
  // NUL.
  if (type == makeTypeCode('C', 'S', 'T', 'R') || type == makeTypeCode('M', 'I', 'M', 'E') ||
      type == makeTypeCode('M', 'I', 'M', 'S')) {
    bytes->assign(text);
    bytes->push_back('\0');
    return true;
  }
  if (type == kBool) {
    bool value = text == "true" || text == "1";
    if (!value && text != "false" && text != "0") {
      *problem = "not true, false, 1 or 0";
      return false;
    }
    bytes->assign(1, value ? '\1' : '\0');
    return true;
  }
  if (type == kTime) {
    int64_t seconds;
    if (!parseTime(text, &seconds)) {
      *problem = "not seconds since 1970 nor a date and time YYYY-MM-DD[THH:MM[:SS]][Z|+HH:MM]";
      return false;
    }
    // The value is stored in 4 bytes, so a later date would be cut to a wrong time without this
    // check.
    if (seconds < INT32_MIN || seconds > INT32_MAX) {
      *problem = "out of range of a 32-bit count of seconds (1901-12-13 to 2038-01-19)";
      return false;
    }
    appendNumber(bytes, uint64_t(seconds), 4);
    return true;
  }
  for (const Range& range : kRanges) {
    if (range.type == type) {
      return parseInteger(range, text, bytes, problem);
    }
  }
  // Types without a row in kRanges end here, FLOT and DBLE among them, so their values are given
  // as bytes and not as decimal numbers.
  return parseBytes(text, bytes, problem);
}

}  // namespace attrtool
