#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/SupportDefs.h"
#include "query/Number.h"
#include "query/Pattern.h"
#include "query/Query.h"

// How a value compares with what a query wrote: each stored value read by its type, each
// literal made ready for the modifiers of its test, and the pairs compared by the typing rules
// of the language.
namespace sorv::query {

/// A stored value as its type reads it.
struct StoredValue {
  enum class Kind : unsigned char {
    /// Every integer type and BOOL, of exactly its width.
    kInteger,
    /// FLOT of 4 bytes and DBLE of 8.
    kFloat,
    /// TIME of 4 bytes (signed 32-bit seconds) or 8 (signed 64-bit seconds).
    kTime,
    /// A string type's text without its closing NUL, or other bytes that are UTF-8 without NUL.
    kText,
    /// Bytes that are none of these, a number type of another width among them.
    kBytes,
  };
  Kind kind = Kind::kBytes;
  /// Whether the bytes are of a number type, which compares with no text.
  bool numberType = false;
  Number number;
  double real = 0;
  std::string_view text;
  /// The value bytes as stored, which x'...' compares with.
  std::string_view bytes;
};

StoredValue readStored(type_code type, std::string_view bytes);

/// A literal made ready for its test.
struct Bound {
  Literal::Kind kind = Literal::Kind::kInteger;
  /// The type that a typed literal asks for, else 0.
  type_code typed = 0;
  /// Integers, true and false, times resolved with the clock.
  Number number;
  double real = 0;
  /// A text or bytes as written.
  std::string bytes;
  /// For a text: whether it holds wildcards, its pattern, its text and the patterns of its
  /// words, each folded and stripped as the test's modifiers say.
  bool wildcards = false;
  Pattern pattern;
  std::string folded;
  std::vector<Pattern> words;
  /// The regular expression of `=~`, an index into the plan's.
  int regex = -1;
  type_code code = 0;
  char fileType = 0;
};

/// Whether a comparison holds, does not, or finds a pair that cannot be compared, which makes
/// it fail too.
enum class Truth : unsigned char { kFalse, kTrue, kIncomparable };

/// Whether the order makes the comparison hold: `!=` holds where the order is kUnordered, as
/// IEEE 754 has it.
bool holds(Op op, Order order);

/// The order of two byte strings, byte by byte as unsigned, the shorter first.
Order compareBytes(std::string_view a, std::string_view b);

/// Working room that a comparison reuses from file to file.
struct Scratch {
  std::string folded;
  std::vector<std::string_view> words;
};

/// Compares a stored value of this type with a literal by `==`, `!=`, `<`, `<=`, `>` or `>=`.
Truth comparePair(type_code type, const StoredValue& value, Op op, const Modifiers& modifiers,
                  const Bound& bound, Scratch* scratch);

/// `~`: whether the text holds the literal's text, folded.
bool containsBound(std::string_view text, const Modifiers& modifiers, const Bound& bound,
                   Scratch* scratch);

/// has(): whether one of the comma-separated items, blanks around it left out, is the text.
bool hasItem(std::string_view text, std::string_view item);

}  // namespace sorv::query
