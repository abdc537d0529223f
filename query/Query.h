#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SupportDefs.h"
#include "query/Number.h"
#include "query/Pattern.h"

// One expression of the query language (query/grammar.ebnf) as a tree: parsed from its text,
// printed back, normalised. Plan.h turns a tree into what is evaluated.
namespace sorv::query {

/// The facts of a file that tests answer before any attribute is read.
enum class Fact : unsigned char { kName, kPath, kType, kSize, kMtime, kUid };

/// The 32-bit and 64-bit IEEE 754 types, which compare as floating-point numbers.
constexpr type_code kFloatType = makeTypeCode('F', 'L', 'O', 'T');
constexpr type_code kDoubleType = makeTypeCode('D', 'B', 'L', 'E');

/// A value written in a query.
struct Literal {
  enum class Kind : unsigned char {
    kInteger,
    /// true or false, an integer 1 or 0 written as a word.
    kBool,
    kDecimal,
    /// A quoted text: bytes, with pattern its wildcards where it is a pattern (`==`, `!=`,
    /// `in`) and regex set for the text of `=~`.
    kString,
    /// x'...': bytes.
    kBytes,
    /// date(...), now or today, moved by offset seconds.
    kTime,
    /// The type code of type(NAME), in type.
    kTypeCode,
    /// A file type of @type (f, d, l, p, s, c, b), in fileType.
    kFileType,
  };
  enum class TimeBase : unsigned char { kDate, kNow, kToday };

  Kind kind = Kind::kInteger;
  /// Where the literal begins in the query's text.
  size_t position = 0;
  Number integer;
  double decimal = 0;
  std::string bytes;
  Pattern pattern;
  bool isPattern = false;
  bool regex = false;
  TimeBase base = TimeBase::kDate;
  /// For kDate: the text as given and the time it names, in seconds since 1970.
  std::string dateText;
  int64_t dateSeconds = 0;
  Number offset;
  /// The type of a typed literal TYPE(value), 0 for an untyped one, or the code of kTypeCode.
  type_code type = 0;
  char fileType = 0;
};

/// What a test reads: an attribute by its name as sorv_attr shows it, some attribute whose name
/// matches a pattern, or a fact of the file.
struct Subject {
  enum class Kind : unsigned char { kName, kGlob, kFact };
  Kind kind = Kind::kName;
  /// kName: the name as shown, and the extended attribute it stands for.
  std::string name;
  std::string kernelName;
  /// kGlob: the pattern that the shown names are matched against.
  Pattern glob;
  Fact fact = Fact::kName;
};

enum class Op : unsigned char {
  /// A bare NAME or {GLOB}: the attribute exists.
  kExists,
  kEqual,
  kNotEqual,
  kLess,
  kLessEqual,
  kGreater,
  kGreaterEqual,
  /// `~`: holds the text, ignoring case.
  kContains,
  /// `=~`: a POSIX extended regular expression matches.
  kMatches,
  kIn,
  /// has(NAME, "item"): one item of a comma-separated list.
  kHas,
  /// inrange(NAME, lo, hi).
  kInRange,
};

/// What of the attribute a test compares: its value, size(NAME) or type(NAME).
enum class Reading : unsigned char { kValue, kSize, kType };

/// The modifiers [c], [d] and [w].
struct Modifiers {
  bool fold = false;
  bool strip = false;
  bool words = false;
  bool any() const { return fold || strip || words; }
};

struct Test {
  Subject subject;
  Reading reading = Reading::kValue;
  Op op = Op::kExists;
  Modifiers modifiers;
  /// One value, or the items of `in`, or the bounds of inrange.
  std::vector<Literal> values;
};

struct Node {
  enum class Kind : unsigned char { kAnd, kOr, kNot, kTrue, kFalse, kTest };
  Kind kind = Kind::kTrue;
  size_t position = 0;
  /// Two or more for kAnd and kOr, one for kNot.
  std::vector<Node> children;
  Test test;
};

/// Why a query did not parse: the byte at which it stopped and what was expected there.
struct ParseError {
  size_t position = 0;
  std::string message;
};

/// At most this many parentheses and negations may nest, so that parsing, planning and
/// evaluating a query take at most about 64 KiB of a thread's stack, which any thread of the
/// commands has.
constexpr size_t kMaxDepth = 64;

/// Parses a query into root; false with error when it does not parse. May throw
/// std::bad_alloc.
bool parse(std::string_view text, Node* root, ParseError* error);

/// The query shown on one line (each control character as '?') and under it a caret at the
/// error's position, each line after indent and ending with a newline.
std::string renderError(std::string_view text, const ParseError& error, std::string_view indent);

/// The query in its printed form, which parses back into the same printed form.
std::string print(const Node& root);

/// The tree with nested conjunctions and disjunctions flattened, constants folded (true and
/// false, double negations, empty `in` lists and ranges, duplicate terms), negations left where
/// they are.
Node normalise(const Node& root);

}  // namespace sorv::query
