/*
 * Reads the pieces of a query's text one at a time, moving a single position, fAt, forward over
 * names, quoted texts, patterns, bytes, numbers and durations. The calling code looks at what
 * stands there, picks the method that fits, and skips blanks itself, since no read does that.
 * After a successful read the position is just past the piece. A failed read records its message
 * and byte through fail() and returns false, perhaps with the position moved partway and the
 * output half filled, so neither is to be used then.
 */
#include "query/Scanner.h"

#include <cmath>
#include <cstdlib>

#include "codec/Encoding.h"
#include "query/Duration.h"

namespace sorv::query {
namespace {

bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Takes a plain char of any value, whereas std::isdigit is undefined for negative ones and would
// need a cast.
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Bytes from 0x80 up count, so names in UTF-8 need no backticks. The cast matters where char is
// signed, as such bytes would compare as negative.
bool isNameStart(char c) {
  return isLetter(c) || (unsigned char)c >= 0x80;
}

// A number ends before a blank or a punctuation character, never before a letter, digit, `_`
// or `.`, so that 7d, 1.2.3 and 0x1g are refused where they stand.
bool continuesNumber(char c) {
  return isLetter(c) || isDigit(c) || c == '.';
}

}  // namespace

bool isNameByte(char c) {
  return isNameStart(c) || isDigit(c) || c == '.' || c == ':' || c == '/' || c == '-';
}

// Returns false in every case so that a caller can record the error and leave in one statement. A
// later call overwrites an earlier error.
bool Scanner::fail(size_t at, std::string message) {
  fError->position = at;
  fError->message = std::move(message);
  return false;
}

void Scanner::skipBlanks() {
  while (fAt < fText.size() &&
         (fText[fAt] == ' ' || fText[fAt] == '\t' || fText[fAt] == '\n' || fText[fAt] == '\r')) {
    ++fAt;
  }
}

// Compares a prefix only, with no regard to where a word ends: take("in") would also succeed at
// "inrange". On a mismatch the position stays.
bool Scanner::take(std::string_view word) {
  if (fText.substr(fAt, word.size()) != word) {
    return false;
  }
  fAt += word.size();
  return true;
}

// Compares the whole bare name, so that "in" is not taken from the front of "inrange" or "in-x".
bool Scanner::takeKeyword(std::string_view word) {
  if (bareName() != word) {
    return false;
  }
  fAt += word.size();
  return true;
}

// Looks ahead without moving; the result is empty where no name begins.
std::string_view Scanner::bareName() const {
  if (atEnd() || !isNameStart(fText[fAt])) {
    return {};
  }
  size_t end = fAt + 1;
  while (end < fText.size() && isNameByte(fText[end])) {
    ++end;
  }
  return fText.substr(fAt, end - fAt);
}

// Narrower than bareName(): at "now-7d" this gives "now", where bareName() gives "now-7d", because
// a hyphen may be part of a name.
std::string_view Scanner::word() const {
  if (atEnd() || !isLetter(fText[fAt])) {
    return {};
  }
  size_t end = fAt + 1;
  while (end < fText.size() && (isLetter(fText[end]) || isDigit(fText[end]))) {
    ++end;
  }
  return fText.substr(fAt, end - fAt);
}

// Expects the position on the x, right after the backslash, and leaves it past both digits. For
// \x4a, high is 4 and low is 10, which gives 0x4a. An error points at the backslash.
bool Scanner::readEscapedByte(std::string* bytes) {
  // At the x of \xHH.
  size_t start = fAt - 1;
  int high = codec::hexDigitValue(peek(1));
  int low = high < 0 ? -1 : codec::hexDigitValue(peek(2));
  if (low < 0) {
    return fail(start, "expected two hexadecimal digits after \\x");
  }
  bytes->push_back(char(high << 4 | low));
  fAt += 3;
  return true;
}

// Begins at the opening quote, and only the same quote character ends the text. In kPattern mode
// pattern must not be null: an unescaped * or ? becomes a wildcard there, while bytes holds the
// character itself. So "a*" and "a\*" yield equal bytes, and only pattern tells them apart.
bool Scanner::readQuoted(QuoteMode mode, std::string* bytes, Pattern* pattern) {
  char quote = fText[fAt];
  size_t start = fAt++;
  bytes->clear();
  if (pattern != nullptr) {
    pattern->clear();
  }
  auto literal = [&](char c) {
    bytes->push_back(c);
    if (pattern != nullptr) {
      appendText(pattern, std::string_view(&c, 1));
    }
  };
  while (true) {
    if (atEnd()) {
      return fail(fText.size(), std::string("expected ") + quote + " to end the text begun at " +
                                    std::to_string(start + 1));
    }
    char c = fText[fAt];
    if (c == quote) {
      ++fAt;
      return true;
    }
    if (c != '\\') {
      if (mode == QuoteMode::kPattern && (c == '*' || c == '?')) {
        bytes->push_back(c);
        pattern->push_back({c == '*' ? Piece::Kind::kAny : Piece::Kind::kOne, std::string()});
      } else {
        literal(c);
      }
      ++fAt;
      continue;
    }
    char next = peek(1);
    if (mode == QuoteMode::kRegex) {
      if (fAt + 1 >= fText.size()) {
        return fail(fText.size(), std::string("expected ") + quote + " to end the text begun at " +
                                      std::to_string(start + 1));
      }
      if (next != quote) {
        bytes->push_back('\\');
      }
      bytes->push_back(next);
      fAt += 2;
      continue;
    }
    // Steps onto the x, as readEscapedByte() expects; that call then moves past the digits.
    if (next == 'x') {
      ++fAt;
      std::string byte;
      if (!readEscapedByte(&byte)) {
        return false;
      }
      literal(byte[0]);
      continue;
    }
    // A backslash as the last byte is reported as a missing end quote, not as an unknown escape.
    if (fAt + 1 >= fText.size()) {
      return fail(fText.size(), std::string("expected ") + quote + " to end the text begun at " +
                                    std::to_string(start + 1));
    }
    static constexpr struct {
      char written;
      char meant;
    } kEscapes[] = {{'\\', '\\'}, {'"', '"'},  {'\'', '\''}, {'n', '\n'}, {'t', '\t'},
                    {'r', '\r'},  {'0', '\0'}, {'*', '*'},   {'?', '?'}};
    const char* found = nullptr;
    for (const auto& escape : kEscapes) {
      if (escape.written == next) {
        found = &escape.meant;
      }
    }
    if (found == nullptr) {
      return fail(fAt,
                  "unknown escape: a quoted text takes \\\\, \\\", \\', \\n, \\t, \\r, \\0, "
                  "\\xHH, \\* and \\?");
    }
    literal(*found);
    fAt += 2;
  }
}

bool Scanner::readQuotedName(std::string* name) {
  size_t start = fAt++;
  name->clear();
  while (true) {
    if (atEnd()) {
      return fail(fText.size(), "expected ` to end the name begun at " + std::to_string(start + 1));
    }
    char c = fText[fAt];
    if (c == '`') {
      ++fAt;
      break;
    }
    if (c == '\0') {
      return fail(fAt, "a name holds no NUL byte");
    }
    if (c != '\\') {
      name->push_back(c);
      ++fAt;
      continue;
    }
    char next = peek(1);
    if (next == '`' || next == '\\') {
      name->push_back(next);
      fAt += 2;
    } else if (next == 'x') {
      // Kept because readEscapedByte() moves the position, and the error for \x00 is to point at
      // its backslash.
      size_t escape = fAt;
      ++fAt;
      if (!readEscapedByte(name)) {
        return false;
      }
      if (name->back() == '\0') {
        return fail(escape, "a name holds no NUL byte");
      }
    } else {
      return fail(fAt, "unknown escape: a name in backticks takes \\`, \\\\ and \\xHH");
    }
  }
  if (name->empty()) {
    return fail(start, "expected a name between the backticks");
  }
  return true;
}

// Begins at the opening brace. Escaped characters go in as text, so \* matches an asterisk, and {}
// is refused as empty.
bool Scanner::readGlob(Pattern* glob) {
  size_t start = fAt++;
  glob->clear();
  while (true) {
    if (atEnd()) {
      return fail(fText.size(),
                  "expected } to end the name pattern begun at " + std::to_string(start + 1));
    }
    char c = fText[fAt];
    if (c == '}') {
      ++fAt;
      break;
    }
    if (c == '*' || c == '?') {
      glob->push_back({c == '*' ? Piece::Kind::kAny : Piece::Kind::kOne, std::string()});
      ++fAt;
      continue;
    }
    if (c != '\\') {
      appendText(glob, std::string_view(&c, 1));
      ++fAt;
      continue;
    }
    char next = peek(1);
    if (next == '}' || next == '\\' || next == '*' || next == '?') {
      appendText(glob, std::string_view(&next, 1));
      fAt += 2;
    } else if (next == 'x') {
      ++fAt;
      std::string byte;
      if (!readEscapedByte(&byte)) {
        return false;
      }
      appendText(glob, byte);
    } else {
      return fail(fAt, "unknown escape: a name pattern takes \\}, \\\\, \\*, \\? and \\xHH");
    }
  }
  if (glob->empty()) {
    return fail(start, "expected a name pattern between the braces");
  }
  return true;
}

// The caller must have seen x' here, as both bytes are skipped unchecked. Digits are checked and
// counted before decoding, so x'4a6' is refused at its closing quote.
bool Scanner::readBytes(std::string* bytes) {
  fAt += 2;
  std::string digits;
  while (!atEnd() && codec::hexDigitValue(fText[fAt]) >= 0) {
    digits.push_back(fText[fAt++]);
  }
  if (atEnd() || fText[fAt] != '\'') {
    return fail(fAt, "expected hexadecimal digits and ' to end x'...'");
  }
  if (digits.size() % 2 != 0) {
    return fail(fAt, "expected an even number of hexadecimal digits in x'...'");
  }
  ++fAt;
  return codec::decodeHex(digits, bytes);
}

bool Scanner::readNumber(NumberWord* number) {
  size_t start = fAt;
  bool negative = take("-");
  if (!isDigit(peek())) {
    return fail(start, "expected a value");
  }
  *number = NumberWord();
  // Without a hexadecimal digit after it, 0x is no prefix: the number is then 0, and the x is
  // refused below as a character that continues it.
  bool hex =
      peek() == '0' && (peek(1) == 'x' || peek(1) == 'X') && codec::hexDigitValue(peek(2)) >= 0;
  size_t digits = fAt + (hex ? 2 : 0);
  size_t end = digits;
  if (hex) {
    while (end < fText.size() && codec::hexDigitValue(fText[end]) >= 0) {
      ++end;
    }
  } else {
    while (end < fText.size() && isDigit(fText[end])) {
      ++end;
    }
    // A dot belongs to the number only with a digit after it, so "1." is refused at the dot.
    // Likewise "1e" is refused at the e, while 1e5 is a decimal even without a dot.
    if (end + 1 < fText.size() && fText[end] == '.' && isDigit(fText[end + 1])) {
      number->decimal = true;
      end += 2;
      while (end < fText.size() && isDigit(fText[end])) {
        ++end;
      }
    }
    if (end < fText.size() && (fText[end] == 'e' || fText[end] == 'E')) {
      size_t exponent = end + 1;
      if (exponent < fText.size() && (fText[exponent] == '+' || fText[exponent] == '-')) {
        ++exponent;
      }
      if (exponent < fText.size() && isDigit(fText[exponent])) {
        number->decimal = true;
        end = exponent;
        while (end < fText.size() && isDigit(fText[end])) {
          ++end;
        }
      }
    }
  }
  if (end < fText.size() && continuesNumber(fText[end])) {
    return fail(end, "expected the number to end before this character");
  }
  fAt = end;
  number->text = fText.substr(start, end - start);
  if (number->decimal) {
    // strtod needs a terminated string, which a piece of the query's text is not.
    std::string copy(number->text);
    number->value = strtod(copy.c_str(), nullptr);
    if (std::isinf(number->value)) {
      return fail(start, "the number is out of the range of a double");
    }
    return true;
  }
  uint64_t magnitude = 0;
  uint64_t base = hex ? 16 : 10;
  bool outOfRange = false;
  for (size_t i = digits; i < end && !outOfRange; ++i) {
    uint64_t digit = uint64_t(codec::hexDigitValue(fText[i]));
    // Tested before multiplying, which could wrap. At 1844674407370955161 a further digit 5 just
    // fits, since (UINT64_MAX - 5) / 10 is that same value; for a 6 the quotient is one less and
    // the number is refused.
    outOfRange = magnitude > (UINT64_MAX - digit) / base;
    magnitude = magnitude * base + digit;
  }
  // A negative integer may reach 2^63, one more than INT64_MAX, which is the magnitude of the
  // lowest int64_t.
  if (outOfRange || (negative && magnitude > uint64_t(INT64_MAX) + 1)) {
    return fail(start,
                "the integer is out of range (-9223372036854775808 to "
                "18446744073709551615)");
  }
  // -0 is stored as plain 0, so that zero has one form.
  number->integer.negative = negative && magnitude != 0;
  number->integer.magnitude = magnitude;
  return true;
}

bool Scanner::readDuration(Number* seconds) {
  size_t start = fAt;
  uint64_t count = 0;
  bool tooLarge = false;
  while (isDigit(peek())) {
    uint64_t digit = uint64_t(peek() - '0');
    // Once set, tooLarge stays set while the remaining digits are still consumed, so a wrong unit
    // is reported ahead of the range.
    tooLarge = tooLarge || count > (uint64_t(INT64_MAX) - digit) / 10;
    count = tooLarge ? 0 : count * 10 + digit;
    ++fAt;
  }
  uint64_t unit = durationUnitSeconds(peek());
  if (unit == 0) {
    return fail(fAt, "expected the unit of the duration: s, m, h, d or w");
  }
  ++fAt;
  // A duration has one unit: 1d12h is refused at the 1 after the d.
  if (continuesNumber(peek())) {
    return fail(fAt, "expected the duration to end before this character");
  }
  // Dividing keeps the product below from overflowing. With 86400 seconds to a day, the count may
  // be at most 106751991167300.
  if (tooLarge || count > uint64_t(INT64_MAX) / unit) {
    return fail(start, "the duration is out of range (at most 2^63 - 1 seconds)");
  }
  *seconds = Number::ofUnsigned(count * unit);
  return true;
}

}  // namespace sorv::query
