/*
 * Writes a query tree back as query text, and shows a parse error as the text with a caret below
 * it. From print, appendNode goes down the tree and hands each test to appendTest, which writes
 * the subject, operator, modifiers and literals through a helper for each. The helpers share no
 * state but the output string, to which they only append. Text inside quotes, backticks or braces
 * goes through appendEscaped, where the Quoting says which characters would otherwise end it or be
 * read as wildcards.
 */
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "codec/Encoding.h"
#include "codec/TypeCode.h"
#include "codec/Utf8.h"
#include "query/Query.h"
#include "query/Scanner.h"

namespace sorv::query {
namespace {

// How a quoted text or a name is written back.
enum class Quoting : unsigned char { kText, kPattern, kRegex, kName, kGlob };

// Takes an unsigned char so that a byte such as 0xff prints as \xff; a negative char would be
// widened and print eight digits.
void appendHexEscape(std::string* out, unsigned char c) {
  char text[8];
  snprintf(text, sizeof text, "\\x%02x", c);
  out->append(text);
}

// Appends the bytes as they stand between the quotes, backticks or braces: valid UTF-8 as it
// is, every other byte, and every control character, as an escape.
void appendEscaped(std::string* out, std::string_view bytes, Quoting quoting) {
  while (!bytes.empty()) {
    size_t length = codec::utf8SequenceLength(bytes);
    size_t control = codec::controlLength(bytes);
    char c = bytes[0];
    if (quoting == Quoting::kRegex && c == '\\' && bytes.size() > 1) {
      // A backslash and what follows it go to the expression as they are; \" is read as ".
      out->append(bytes.substr(0, 2));
      bytes.remove_prefix(2);
      continue;
    }
    if (length == 0 || control != 0) {
      // A length of 0 means that no valid sequence starts here, so one byte is taken and the next
      // is looked at afresh. A control character of several bytes is escaped byte by byte: c2 85
      // would become \xc2\x85.
      size_t count = length == 0 ? 1 : length;
      if (quoting != Quoting::kRegex && count == 1) {
        if (c == '\n') {
          // The short escapes are used only in quoted text and patterns; names and name patterns
          // get the hexadecimal form.
          out->append(quoting == Quoting::kText || quoting == Quoting::kPattern ? "\\n" : "\\x0a");
        } else if (c == '\t') {
          out->append(quoting == Quoting::kText || quoting == Quoting::kPattern ? "\\t" : "\\x09");
        } else if (c == '\r') {
          out->append(quoting == Quoting::kText || quoting == Quoting::kPattern ? "\\r" : "\\x0d");
        } else if (c == '\0' && quoting != Quoting::kName && quoting != Quoting::kGlob) {
          out->append("\\0");
        } else {
          appendHexEscape(out, (unsigned char)c);
        }
      } else if (quoting != Quoting::kRegex) {
        for (size_t i = 0; i < count; ++i) {
          appendHexEscape(out, (unsigned char)bytes[i]);
        }
      } else {
        // An expression takes its bytes as they are: it has no escapes of its own for them.
        out->append(bytes.substr(0, count));
      }
      bytes.remove_prefix(count);
      continue;
    }
    // From here on the character is valid and printable. Looking at its first byte is enough, as
    // the characters that need a backslash are single ASCII bytes.
    bool escape = false;
    switch (quoting) {
      case Quoting::kText:
        escape = c == '"' || c == '\\';
        break;
      case Quoting::kPattern:
        escape = c == '"' || c == '\\' || c == '*' || c == '?';
        // A star or question mark inside a text piece stands for itself and gets a backslash,
        // while appendPattern writes the wildcards without one: the text a* followed by a star
        // wildcard comes out as a\**.
        break;
      case Quoting::kRegex:
        escape = c == '"';
        break;
      case Quoting::kName:
        escape = c == '`' || c == '\\';
        break;
      case Quoting::kGlob:
        escape = c == '}' || c == '\\' || c == '*' || c == '?';
        break;
    }
    if (escape) {
      out->push_back('\\');
    }
    out->append(bytes.substr(0, length));
    bytes.remove_prefix(length);
  }
}

void appendPattern(std::string* out, const Pattern& pattern, Quoting quoting) {
  for (const Piece& piece : pattern) {
    if (piece.kind == Piece::Kind::kOne) {
      out->push_back('?');
    } else if (piece.kind == Piece::Kind::kAny) {
      out->push_back('*');
    } else {
      appendEscaped(out, piece.text, quoting);
    }
  }
}

// Words that the query language gives a meaning, so a name spelled like one must go in backticks.
bool isKeyword(std::string_view word) {
  return word == "and" || word == "or" || word == "not" || word == "in" || word == "true" ||
         word == "false";
}

// Whether the name reads back as itself when written bare.
bool isBare(std::string_view name) {
  if (name.empty() || isKeyword(name) || !codec::isUtf8(name) || codec::hasControl(name)) {
    return false;
  }
  // A name may start with an ASCII letter, an underscore or any character beyond ASCII, whose
  // first byte is 0x80 or more. A digit may not come first, so 2x is written in backticks.
  char first = name[0];
  if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_' ||
        (unsigned char)first >= 0x80)) {
    return false;
  }
  for (char c : name) {
    if (!isNameByte(c)) {
      return false;
    }
  }
  return true;
}

void appendName(std::string* out, std::string_view name) {
  if (isBare(name)) {
    out->append(name);
    return;
  }
  out->push_back('`');
  appendEscaped(out, name, Quoting::kName);
  out->push_back('`');
}

void appendSubject(std::string* out, const Subject& subject) {
  switch (subject.kind) {
    case Subject::Kind::kName:
      appendName(out, subject.name);
      break;
    case Subject::Kind::kGlob:
      out->push_back('{');
      appendPattern(out, subject.glob, Quoting::kGlob);
      out->push_back('}');
      break;
    case Subject::Kind::kFact: {
      // Indexed by the value of Fact, so the order must follow that enum.
      static const char* const kFacts[] = {"@name", "@path", "@type", "@size", "@mtime", "@uid"};
      out->append(kFacts[int(subject.fact)]);
      break;
    }
  }
}

// Sign and magnitude are printed apart, so the whole range of 64 bits is written without overflow;
// a sign, 20 digits and the ending null fit well within the buffer.
void appendNumber(std::string* out, Number number) {
  char text[32];
  snprintf(text, sizeof text, "%s%" PRIu64, number.negative ? "-" : "", number.magnitude);
  out->append(text);
}

// The shortest decimal that reads back as the same value, as a double or, with single set, as
// a double rounded to a float; with a point or an exponent, so that it reads as a decimal, and
// with the exponent only where the number is very large or small, as Python's repr writes it.
void appendDecimal(std::string* out, double value, bool single) {
  char text[48];
  // Tries 1 to 16 significant digits and stops at the first count that reads back the same. If
  // none does, the loop leaves 17, which is enough for any double. For the float nearest 0.1, one
  // digit suffices with single set, although its value as a double is 0.10000000149011612.
  int digits = 1;
  for (; digits < 17; ++digits) {
    snprintf(text, sizeof text, "%.*e", digits - 1, value);
    double back = strtod(text, nullptr);
    if (single ? float(back) == float(value) : back == value) {
      break;
    }
  }
  snprintf(text, sizeof text, "%.*e", digits - 1, value);
  std::string_view written(text);
  // Every finite value is printed with an e, so value must be neither infinite nor a NaN.
  size_t e = written.find('e');
  int exponent = atoi(text + e + 1);
  std::string mantissa;
  // Keeps the digits alone, without sign or point: 12.5 gives the mantissa 125 and the exponent 1.
  // The point is placed anew below.
  for (char c : written.substr(0, e)) {
    if (c >= '0' && c <= '9') {
      mantissa.push_back(c);
    }
  }
  // Negative zero is not less than zero, so its sign is asked for separately; it prints as -0.0.
  if (value < 0 || (value == 0 && std::signbit(value))) {
    out->push_back('-');
  }
  // Here 1e16 becomes 1e+16, and 0.00000015 becomes 1.5e-07, with at least two digits in the
  // exponent.
  if (exponent < -4 || exponent >= 16) {
    out->push_back(mantissa[0]);
    if (mantissa.size() > 1) {
      out->push_back('.');
      out->append(mantissa, 1, std::string::npos);
    }
    char tail[16];
    snprintf(tail, sizeof tail, "e%s%02d", exponent < 0 ? "-" : "+", std::abs(exponent));
    out->append(tail);
    return;
  }
  // For 0.00015 the mantissa is 15 and the exponent -4, so three zeros go between the point and
  // the digits.
  if (exponent < 0) {
    out->append("0.");
    out->append(size_t(-exponent - 1), '0');
    out->append(mantissa);
    return;
  }
  // All digits lie before the point, and zeros fill up to it: 1500 has the mantissa 15 and the
  // exponent 3, so two zeros and .0 follow. The .0 keeps it from reading as an integer.
  if (mantissa.size() <= size_t(exponent) + 1) {
    out->append(mantissa);
    out->append(size_t(exponent) + 1 - mantissa.size(), '0');
    out->append(".0");
    return;
  }
  out->append(mantissa, 0, size_t(exponent) + 1);
  out->push_back('.');
  out->append(mantissa, size_t(exponent) + 1, std::string::npos);
}

void appendQuoted(std::string* out, std::string_view bytes, Quoting quoting) {
  out->push_back('"');
  appendEscaped(out, bytes, quoting);
  out->push_back('"');
}

void appendOffset(std::string* out, Number offset) {
  // Zero is divisible by every unit and would otherwise be written as +0w.
  if (offset.magnitude == 0) {
    return;
  }
  static constexpr struct {
    uint64_t seconds;
    char unit;
  } kUnits[] = {{604800, 'w'}, {86400, 'd'}, {3600, 'h'}, {60, 'm'}, {1, 's'}};
  // Takes the largest unit that divides the offset evenly, so nothing is lost: 5400 seconds are no
  // whole number of hours and print as +90m. Seconds always divide, so some unit is found.
  for (const auto& unit : kUnits) {
    if (offset.magnitude % unit.seconds == 0) {
      char text[40];
      snprintf(text, sizeof text, "%c%" PRIu64 "%c", offset.negative ? '-' : '+',
               offset.magnitude / unit.seconds, unit.unit);
      out->append(text);
      return;
    }
  }
}

// Whether a type code can stand without quotes: four characters, each an ASCII letter, an
// underscore or, after the first, a digit.
bool isWordCode(const std::string& code) {
  if (code.size() != 4) {
    return false;
  }
  for (size_t i = 0; i < 4; ++i) {
    char c = code[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) {
      return false;
    }
  }
  return true;
}

void appendTypeCode(std::string* out, type_code type) {
  std::string code = codec::typeCodeText(type);
  if (isWordCode(code)) {
    out->append(code);
  } else if (code.size() == 4 && code.compare(0, 2, "0x") != 0) {
    appendQuoted(out, code, Quoting::kText);
  } else {
    char text[16];
    snprintf(text, sizeof text, "0x%08x", unsigned(type));
    out->append(text);
  }
}

void appendLiteral(std::string* out, const Literal& literal) {
  // A literal with a type is written as the type's text around the value in parentheses. For a
  // type code literal the type is the value, so nothing is put around it.
  bool typed = literal.type != 0 && literal.kind != Literal::Kind::kTypeCode;
  if (typed) {
    out->append(codec::typeCodeText(literal.type));
    out->push_back('(');
  }
  switch (literal.kind) {
    case Literal::Kind::kInteger:
      appendNumber(out, literal.integer);
      break;
    case Literal::Kind::kBool:
      out->append(literal.integer.magnitude != 0 ? "true" : "false");
      break;
    case Literal::Kind::kDecimal:
      // A float was rounded from what was written, so the digits need only lead back to the same
      // float.
      appendDecimal(out, literal.decimal, literal.type == kFloatType);
      break;
    case Literal::Kind::kString:
      if (literal.isPattern) {
        out->push_back('"');
        appendPattern(out, literal.pattern, Quoting::kPattern);
        out->push_back('"');
      } else {
        appendQuoted(out, literal.bytes, literal.regex ? Quoting::kRegex : Quoting::kText);
      }
      break;
    case Literal::Kind::kBytes:
      out->append("x'");
      codec::appendHex(out, literal.bytes);
      out->push_back('\'');
      break;
    case Literal::Kind::kTime:
      // The type around it already marks the text as a time, so the date goes in quotes alone,
      // without date( ) and without an offset.
      if (typed) {
        appendQuoted(out, literal.dateText, Quoting::kText);
        break;
      }
      if (literal.base == Literal::TimeBase::kDate) {
        out->append("date(");
        appendQuoted(out, literal.dateText, Quoting::kText);
        out->push_back(')');
      } else {
        out->append(literal.base == Literal::TimeBase::kNow ? "now" : "today");
      }
      // Follows any of the three bases: today with an offset of -86400 prints as today-1d.
      appendOffset(out, literal.offset);
      break;
    case Literal::Kind::kTypeCode:
      appendTypeCode(out, literal.type);
      break;
    case Literal::Kind::kFileType:
      out->push_back(literal.fileType);
      break;
  }
  if (typed) {
    out->push_back(')');
  }
}

// The letters come in a fixed order, so equal modifiers print alike however the query gave them:
// fold with words is [cw].
void appendModifiers(std::string* out, const Modifiers& modifiers) {
  if (!modifiers.any()) {
    return;
  }
  out->push_back('[');
  if (modifiers.fold) {
    out->push_back('c');
  }
  if (modifiers.strip) {
    out->push_back('d');
  }
  if (modifiers.words) {
    out->push_back('w');
  }
  out->push_back(']');
}

void appendTest(std::string* out, const Test& test) {
  // These two are written as calls and return early, as the table of operators below has no entry
  // for them.
  if (test.op == Op::kHas || test.op == Op::kInRange) {
    out->append(test.op == Op::kHas ? "has(" : "inrange(");
    appendSubject(out, test.subject);
    for (const Literal& value : test.values) {
      out->append(", ");
      appendLiteral(out, value);
    }
    out->push_back(')');
    return;
  }
  if (test.reading != Reading::kValue) {
    out->append(test.reading == Reading::kSize ? "size(" : "type(");
    appendSubject(out, test.subject);
    out->push_back(')');
  } else {
    appendSubject(out, test.subject);
  }
  // A test for existence is the subject alone, with no operator or value.
  if (test.op == Op::kExists) {
    return;
  }
  // Indexed by the value of Op, so the order must follow that enum; the empty first entry is for
  // kExists, which has returned by now.
  static const char* const kOps[] = {"", "==", "!=", "<", "<=", ">", ">=", "~", "=~", "in"};
  out->push_back(' ');
  out->append(kOps[int(test.op)]);
  appendModifiers(out, test.modifiers);
  out->push_back(' ');
  // Every operator here except in takes exactly one value, so the test must hold at least one.
  if (test.op != Op::kIn) {
    appendLiteral(out, test.values[0]);
    return;
  }
  out->push_back('[');
  for (size_t i = 0; i < test.values.size(); ++i) {
    if (i > 0) {
      out->append(", ");
    }
    appendLiteral(out, test.values[i]);
  }
  out->push_back(']');
}

void appendNode(std::string* out, const Node& node) {
  switch (node.kind) {
    case Node::Kind::kTrue:
      out->append("true");
      break;
    case Node::Kind::kFalse:
      out->append("false");
      break;
    case Node::Kind::kTest:
      appendTest(out, node.test);
      break;
    case Node::Kind::kNot: {
      const Node& child = node.children[0];
      out->push_back('!');
      // Only a child that is a single unit goes without parentheses: !a and !!a, but !(a == 1), so
      // that the negation clearly covers the whole comparison.
      bool bare = child.kind == Node::Kind::kNot || child.kind == Node::Kind::kTrue ||
                  child.kind == Node::Kind::kFalse ||
                  (child.kind == Node::Kind::kTest && child.test.op == Op::kExists);
      if (!bare) {
        out->push_back('(');
      }
      appendNode(out, child);
      if (!bare) {
        out->push_back(')');
      }
      break;
    }
    case Node::Kind::kAnd:
    case Node::Kind::kOr:
      for (size_t i = 0; i < node.children.size(); ++i) {
        // The separator goes before each child but the first. A conjunction inside a disjunction
        // needs no parentheses: a || b && c.
        if (i > 0) {
          out->append(node.kind == Node::Kind::kAnd ? " && " : " || ");
        }
        const Node& child = node.children[i];
        // && binds tighter than ||, and a list inside a list of its own kind is written in
        // parentheses, so that the printed form keeps the tree as it is.
        bool parenthesised = child.kind == Node::Kind::kOr ||
                             (child.kind == Node::Kind::kAnd && node.kind == Node::Kind::kAnd);
        if (parenthesised) {
          out->push_back('(');
        }
        appendNode(out, child);
        if (parenthesised) {
          out->push_back(')');
        }
      }
      break;
  }
}

}  // namespace

std::string print(const Node& root) {
  std::string out;
  appendNode(&out, root);
  return out;
}

std::string renderError(std::string_view text, const ParseError& error, std::string_view indent) {
  // The buffer is as long as the text, so the shown form must not need more bytes than that.
  std::string shown(text.size(), '\0');
  shown.resize(codec::writeShownForm(text, shown.data()));
  size_t column = 0;
  // The position counts bytes but the caret needs columns, so characters are counted: with a
  // two-byte letter and a space before the error, position 3 gives column 2. This takes each
  // character to be one column wide in the shown form. A position at or past the end puts the
  // caret just after the last character.
  for (size_t at = 0; at < text.size() && at < error.position;) {
    at += codec::characterLength(text.substr(at));
    ++column;
  }
  std::string out(indent);
  out.append(shown);
  out.push_back('\n');
  out.append(indent);
  out.append(column, ' ');
  out.append("^\n");
  return out;
}

}  // namespace sorv::query
