#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "query/Number.h"
#include "query/Pattern.h"
#include "query/Query.h"

// The words of the query language read from its text: blanks, names, quoted texts, numbers,
// bytes and durations. Each reader stops at the first byte that its word cannot take, and on a
// fault sets the error with that byte's position.
namespace sorv::query {

/// How a quoted text is read.
enum class QuoteMode : unsigned char {
  /// The escapes \\ \" \' \n \t \r \0 \xHH \* \?; `*` and `?` are plain characters.
  kText,
  /// As kText, and an unescaped `*` or `?` is a wildcard.
  kPattern,
  /// The text of a regular expression: \" and \' stand for the quote, and every other
  /// backslash goes to the expression as it is.
  kRegex,
};

/// A number as written: an integer, or a decimal with a fraction or an exponent.
struct NumberWord {
  bool decimal = false;
  Number integer;
  double value = 0;
  std::string_view text;
};

class Scanner {
 public:
  Scanner(std::string_view text, ParseError* error) : fText(text), fError(error) {}

  size_t at() const { return fAt; }
  void moveTo(size_t at) { fAt = at; }
  bool atEnd() const { return fAt >= fText.size(); }
  char peek(size_t ahead = 0) const {
    return fAt + ahead < fText.size() ? fText[fAt + ahead] : '\0';
  }
  std::string_view text() const { return fText; }

  /// Steps over blanks: space, tab, newline and carriage return.
  void skipBlanks();

  /// Takes the word when the text goes on with it.
  bool take(std::string_view word);

  /// Takes a keyword: the bare name that begins here when it equals the word.
  bool takeKeyword(std::string_view word);

  /// The bare name that begins here, empty when none does: a letter, `_` or a byte from 0x80,
  /// then those, digits and . : / -.
  std::string_view bareName() const;

  /// The word of letters, digits and `_` that begins with a letter or `_` here, empty when
  /// none does.
  std::string_view word() const;

  /// Reads a quoted text at a quote into bytes, and its wildcards into pattern in kPattern mode.
  bool readQuoted(QuoteMode mode, std::string* bytes, Pattern* pattern);

  /// Reads a name in backticks at a backtick.
  bool readQuotedName(std::string* name);

  /// Reads a name pattern in braces at a brace.
  bool readGlob(Pattern* glob);

  /// Reads x'...' at the x.
  bool readBytes(std::string* bytes);

  /// Reads a number at a digit or a minus sign.
  bool readNumber(NumberWord* number);

  /// Reads the digits and unit of a duration, such as 7d, in seconds.
  bool readDuration(Number* seconds);

  /// Sets the error at a position; false, for the callers to return.
  bool fail(size_t at, std::string message);

 private:
  bool readEscapedByte(std::string* bytes);

  std::string_view fText;
  size_t fAt = 0;
  ParseError* fError;
};

/// Whether the byte may continue a bare name.
bool isNameByte(char c);

}  // namespace sorv::query
