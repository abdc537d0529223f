/*
 * Decides whether a stored value satisfies a comparison that a query wrote. readStored() turns the
 * raw bytes into a StoredValue whose kind says how they can be read; comparePair() then picks
 * numbers, text or plain bytes from the literal's kind and the value's, and answers kIncomparable
 * for a pair with no common reading. The comparisons yield an Order, which holds() turns into yes
 * or no for the operator. Folded text and split words go into the caller's Scratch, so a Scratch
 * serves one comparison at a time.
 */
#include "query/Compare.h"

#include <cstring>

#include "codec/Utf8.h"
#include "codec/ValueTypes.h"
#include "query/Unicode.h"

namespace sorv::query {
namespace {

Order orderOf(int compared) {
  return compared < 0 ? Order::kLess : compared > 0 ? Order::kGreater : Order::kEqual;
}

Truth truthOf(bool value) {
  return value ? Truth::kTrue : Truth::kFalse;
}

// The value with the modifiers' folding applied, or the value itself.
std::string_view foldedValue(std::string_view text, bool fold, bool strip, Scratch* scratch) {
  if (!fold && !strip) {
    return text;
  }
  // appendFolded() adds to what is there, so the previous value's text has to go first. The
  // returned view points into the scratch and lasts until its next use.
  scratch->folded.clear();
  appendFolded(&scratch->folded, text, fold, strip);
  return scratch->folded;
}

bool textEquals(std::string_view text, const Modifiers& modifiers, const Bound& bound,
                Scratch* scratch) {
  std::string_view value = foldedValue(text, modifiers.fold, modifiers.strip, scratch);
  if (modifiers.words) {
    // The words are views, so scratch->folded must stay as it is until matchesWords() has run.
    splitWords(value, &scratch->words);
    return matchesWords(bound.words, scratch->words);
  }
  if (bound.wildcards) {
    return matches(bound.pattern, value);
  }
  return value == bound.folded;
}

Truth compareText(std::string_view text, Op op, const Modifiers& modifiers, const Bound& bound,
                  Scratch* scratch) {
  // Only equality heeds the modifiers and wildcards. The ordering operators compare the text with
  // the literal as written, byte by byte, so "B" is less than "a" even where folding is asked for.
  if (op == Op::kEqual || op == Op::kNotEqual) {
    return truthOf(textEquals(text, modifiers, bound, scratch) == (op == Op::kEqual));
  }
  return truthOf(holds(op, compareBytes(text, bound.bytes)));
}

}  // namespace

StoredValue readStored(type_code type, std::string_view bytes) {
  StoredValue value;
  value.bytes = bytes;
  // FLOT and DBLE, number types too, are read as floats below.
  if (const codec::NumberType* number = codec::numberType(type);
      number != nullptr && number->kind != codec::NumberKind::kFloat) {
    // Set before the width is checked: a LONG of 3 bytes stays kBytes but is still marked as a
    // number, so comparePair() finds it incomparable with a string literal.
    value.numberType = true;
    // A NumberType has a single width, so the 8-byte form of TIME is taken before the check
    // against it.
    if (type == B_TIME_TYPE && bytes.size() == 8) {
      int64_t seconds;
      memcpy(&seconds, bytes.data(), 8);
      value.kind = StoredValue::Kind::kTime;
      value.number = Number::ofSigned(seconds);
    } else if (bytes.size() == number->width) {
      uint64_t read = codec::readNumber(*number, bytes.data());
      value.kind = type == B_TIME_TYPE ? StoredValue::Kind::kTime : StoredValue::Kind::kInteger;
      value.number = number->isSigned ? Number::ofSigned(int64_t(read)) : Number::ofUnsigned(read);
    }
    return value;
  }
  if (type == kFloatType || type == kDoubleType) {
    value.numberType = true;
    if (type == kFloatType && bytes.size() == 4) {
      float real;
      memcpy(&real, bytes.data(), 4);
      value.kind = StoredValue::Kind::kFloat;
      value.real = real;
    } else if (type == kDoubleType && bytes.size() == 8) {
      value.kind = StoredValue::Kind::kFloat;
      memcpy(&value.real, bytes.data(), 8);
    }
    return value;
  }
  std::string_view text = bytes;
  if (codec::isStringType(type)) {
    // The closing NUL, when it is the only one, is no part of the text.
    if (!text.empty() && text.back() == '\0') {
      text.remove_suffix(1);
    }
    if (text.find('\0') == std::string_view::npos) {
      value.kind = StoredValue::Kind::kText;
      value.text = text;
    }
    return value;
  }
  // No closing NUL is dropped for the other types, so "ab\0" stays kBytes here.
  if (text.find('\0') == std::string_view::npos && codec::isUtf8(text)) {
    value.kind = StoredValue::Kind::kText;
    value.text = text;
  }
  return value;
}

bool holds(Op op, Order order) {
  switch (op) {
    case Op::kEqual:
      return order == Order::kEqual;
    case Op::kNotEqual:
      return order != Order::kEqual;
    case Op::kLess:
      return order == Order::kLess;
    case Op::kLessEqual:
      return order == Order::kLess || order == Order::kEqual;
    case Op::kGreater:
      return order == Order::kGreater;
    case Op::kGreaterEqual:
      return order == Order::kGreater || order == Order::kEqual;
    // Operators that are not comparisons, such as kIn, never hold here; callers break them down
    // into comparisons first.
    default:
      return false;
  }
}

Order compareBytes(std::string_view a, std::string_view b) {
  size_t common = a.size() < b.size() ? a.size() : b.size();
  // An empty view may have a null data pointer, which memcmp must not get. With "ab" and "abc" the
  // two common bytes are equal, so the lengths decide and "ab" is less.
  int compared = common == 0 ? 0 : memcmp(a.data(), b.data(), common);
  if (compared != 0) {
    return orderOf(compared);
  }
  return a.size() < b.size() ? Order::kLess : a.size() > b.size() ? Order::kGreater : Order::kEqual;
}

Truth comparePair(type_code type, const StoredValue& value, Op op, const Modifiers& modifiers,
                  const Bound& bound, Scratch* scratch) {
  if (bound.typed != 0 && bound.typed != type) {
    return Truth::kIncomparable;
  }
  using Kind = StoredValue::Kind;
  switch (bound.kind) {
    case Literal::Kind::kBytes:
      return truthOf(holds(op, compareBytes(value.bytes, bound.bytes)));
    case Literal::Kind::kInteger:
    case Literal::Kind::kBool:
      if (value.kind == Kind::kInteger || value.kind == Kind::kTime) {
        return truthOf(holds(op, compareNumbers(value.number, bound.number)));
      }
      if (value.kind == Kind::kFloat) {
        // compareNumbers() takes the integer first, so the order comes out from the literal's side
        // and is turned round. For a stored 7.5 and the literal 5 it gives kLess, reversed to
        // kGreater, and `>` holds.
        return truthOf(holds(op, reversed(compareNumbers(bound.number, value.real))));
      }
      return Truth::kIncomparable;
    case Literal::Kind::kDecimal:
      if (value.kind == Kind::kInteger || value.kind == Kind::kTime) {
        return truthOf(holds(op, compareNumbers(value.number, bound.real)));
      }
      if (value.kind == Kind::kFloat) {
        return truthOf(holds(op, compareNumbers(value.real, bound.real)));
      }
      return Truth::kIncomparable;
    case Literal::Kind::kTime:
      if (value.kind == Kind::kTime) {
        return truthOf(holds(op, compareNumbers(value.number, bound.number)));
      }
      return Truth::kIncomparable;
    case Literal::Kind::kString:
      if (value.kind == Kind::kText) {
        return compareText(value.text, op, modifiers, bound, scratch);
      }
      // Bytes that are no text compare with a text's bytes as they are, without modifiers.
      if (value.kind == Kind::kBytes && !value.numberType && !modifiers.any()) {
        if ((op == Op::kEqual || op == Op::kNotEqual) && bound.wildcards) {
          return truthOf(matches(bound.pattern, value.bytes) == (op == Op::kEqual));
        }
        return truthOf(holds(op, compareBytes(value.bytes, bound.bytes)));
      }
      return Truth::kIncomparable;
    default:
      return Truth::kIncomparable;
  }
}

bool containsBound(std::string_view text, const Modifiers& modifiers, const Bound& bound,
                   Scratch* scratch) {
  // Folding is on whatever modifiers.fold says; only stripping is left to the modifiers.
  std::string_view value = foldedValue(text, true, modifiers.strip, scratch);
  if (modifiers.words) {
    splitWords(value, &scratch->words);
    return matchesWords(bound.words, scratch->words);
  }
  return containsText(value, bound.folded);
}

bool hasItem(std::string_view text, std::string_view item) {
  while (true) {
    size_t comma = text.find(',');
    std::string_view each = text.substr(0, comma);
    size_t first = each.find_first_not_of(" \t");
    size_t last = each.find_last_not_of(" \t");
    // An item of blanks alone becomes empty, since substr() would throw on a start of npos. Thus
    // "a, ,b" has an empty item, and so does an empty text.
    each =
        first == std::string_view::npos ? std::string_view() : each.substr(first, last - first + 1);
    if (each == item) {
      return true;
    }
    if (comma == std::string_view::npos) {
      return false;
    }
    // After a trailing comma the text is empty, and the loop tests that as one last empty item.
    text.remove_prefix(comma + 1);
  }
}

}  // namespace sorv::query
