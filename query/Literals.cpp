/*
 * Turns one value in the text of a query into a Literal, reading through a Scanner that the caller
 * owns and that holds both the position and the error. Type codes and file types have readers of
 * their own; anything else is read by its first characters and then checked against what the test
 * expects. Typed values and dates hand their contents to the codec parsers, and a time takes in
 * the offsets behind it. A failing reader returns false with the scanner's error set, and the
 * Literal may then be partly filled.
 */
#include "query/Literals.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "codec/TimeText.h"
#include "codec/TypeCode.h"
#include "codec/ValueParse.h"
#include "codec/ValueTypes.h"

namespace sorv::query {
namespace {

constexpr const char kValueWanted[] =
    "expected a value: a number, a quoted text, true, false, x'...', date(...), now, today or "
    "TYPE(value)";

// A type that has no NumberType counts as no integer. parseTyped relies on this: after a true
// result it dereferences codec::numberType(type) without a test for null.
bool isIntegerType(type_code type) {
  const codec::NumberType* number = codec::numberType(type);
  return number != nullptr && number->kind == codec::NumberKind::kInteger;
}

}  // namespace

bool LiteralReader::read(Expect expect, QuoteMode mode, Literal* value) {
  size_t start = fScan->at();
  value->position = start;
  // These two go first because parseAnyValue would read their spellings as something else: 0x and
  // hex digits as a number, a bare f as an unknown word.
  if (expect == Expect::kTypeCode) {
    return parseTypeCode(value);
  }
  if (expect == Expect::kFileType) {
    return parseFileType(value);
  }
  if (!parseAnyValue(mode, value)) {
    return false;
  }
  Literal::Kind kind = value->kind;
  // TYPE(value) leaves its type code here, so a typed value is refused below even where its kind
  // would fit: TIME(5) ends as a kInteger, yet it is neither a plain integer nor a plain time.
  bool typed = value->type != 0;
  switch (expect) {
    case Expect::kInteger:
      if (kind != Literal::Kind::kInteger || typed) {
        return fScan->fail(start, "expected an integer");
      }
      break;
    case Expect::kText:
      if (kind != Literal::Kind::kString || typed) {
        return fScan->fail(start, "expected a quoted text");
      }
      break;
    case Expect::kTime:
      // A plain integer counts as seconds since 1970, so both 86400 and now - 7d pass, while a
      // number read as a decimal does not.
      if ((kind != Literal::Kind::kInteger && kind != Literal::Kind::kTime) || typed) {
        return fScan->fail(start, "expected a time: date(...), now, today or seconds since 1970");
      }
      break;
    // Only kAny gets here, as the two kinds of code have returned above; it takes whatever was
    // read, typed or not.
    default:
      break;
  }
  return true;
}

// Three spellings, quoted, hexadecimal and a bare word, are reduced to one text, which
// codec::parseTypeCode then judges. Each failure of form is reported at the start of the code.
bool LiteralReader::parseTypeCode(Literal* value) {
  size_t start = fScan->at();
  value->kind = Literal::Kind::kTypeCode;
  std::string text;
  if (fScan->peek() == '"' || fScan->peek() == '\'') {
    if (!fScan->readQuoted(QuoteMode::kText, &text, nullptr)) {
      return false;
    }
  } else if (fScan->peek() >= '0' && fScan->peek() <= '9') {
    NumberWord number;
    if (!fScan->readNumber(&number)) {
      return false;
    }
    text.assign(number.text);
    // A code that begins with a digit is taken bare only in the 0x form: 1234 has four characters
    // but a 2 in second place, so it fails here and has to be quoted.
    if (text.size() < 3 || text[1] != 'x' || number.decimal) {
      return fScan->fail(start, "expected a type code: four characters, or 0x and hex digits");
    }
  } else {
    std::string_view word = fScan->word();
    // word() leaves the scanner in place, so the length can be checked before the scanner moves
    // past the four characters.
    if (word.size() != 4) {
      return fScan->fail(start, "expected a type code: four characters, or 0x and hex digits");
    }
    text.assign(word);
    fScan->moveTo(start + 4);
  }
  if (!codec::parseTypeCode(text, &value->type)) {
    return fScan->fail(start, "expected a type code: four characters, or 0x and hex digits");
  }
  return true;
}

bool LiteralReader::parseFileType(Literal* value) {
  size_t start = fScan->at();
  value->kind = Literal::Kind::kFileType;
  std::string text;
  if (fScan->peek() == '"' || fScan->peek() == '\'') {
    if (!fScan->readQuoted(QuoteMode::kText, &text, nullptr)) {
      return false;
    }
  } else {
    text.assign(fScan->word());
    fScan->moveTo(start + text.size());
  }
  // The length is checked along with the letter, so fd fails although both letters are known, and
  // so does an empty word or an empty quoted text.
  if (text.size() != 1 || std::string_view("fdlpscb").find(text[0]) == std::string_view::npos) {
    return fScan->fail(start, "expected a file type: f, d, l, p, s, c or b");
  }
  value->fileType = text[0];
  return true;
}

// The first characters decide the kind, and the order of the tests matters: x' has to be looked
// for before words, or the x would be read as a word of its own.
bool LiteralReader::parseAnyValue(QuoteMode mode, Literal* value) {
  size_t start = fScan->at();
  char c = fScan->peek();
  if (c == '"' || c == '\'') {
    value->kind = Literal::Kind::kString;
    value->isPattern = mode == QuoteMode::kPattern;
    // Only pattern mode passes a place for the parsed pattern; in the other modes value->pattern
    // is left as it was.
    return fScan->readQuoted(mode, &value->bytes, value->isPattern ? &value->pattern : nullptr);
  }
  if ((c == 'x' || c == 'X') && fScan->peek(1) == '\'') {
    value->kind = Literal::Kind::kBytes;
    return fScan->readBytes(&value->bytes);
  }
  if (c == '-' || (c >= '0' && c <= '9')) {
    NumberWord number;
    if (!fScan->readNumber(&number)) {
      return false;
    }
    setNumber(number, value);
    return true;
  }
  std::string_view word = fScan->word();
  if (word.empty()) {
    return fScan->fail(start, kValueWanted);
  }
  if (word == "true" || word == "false") {
    value->kind = Literal::Kind::kBool;
    // Truth is kept as the integer 1 or 0, so that code that compares numbers, such as the folding
    // of empty ranges, can read a boolean through the same field as an integer.
    value->integer = Number::ofUnsigned(word == "true" ? 1 : 0);
    fScan->moveTo(start + word.size());
    return true;
  }
  if (word == "now" || word == "today") {
    value->kind = Literal::Kind::kTime;
    // No clock is read here: the literal records which moment is meant, and its offsets are summed
    // apart from it in value->offset.
    value->base = word == "now" ? Literal::TimeBase::kNow : Literal::TimeBase::kToday;
    fScan->moveTo(start + word.size());
    return parseOffsets(value);
  }
  // Passing the word first lets blanks stand before the parenthesis. Errors about the word itself
  // still use start.
  fScan->moveTo(start + word.size());
  fScan->skipBlanks();
  bool call = fScan->peek() == '(';
  if (word == "date") {
    if (!call) {
      return fScan->fail(fScan->at(), "expected ( and the date of date(...)");
    }
    fScan->moveTo(fScan->at() + 1);
    fScan->skipBlanks();
    if (!parseDate(value)) {
      return false;
    }
    fScan->skipBlanks();
    if (!fScan->take(")")) {
      return fScan->fail(fScan->at(), "expected ) to end date(...)");
    }
    // Offsets stand after the closing parenthesis, as in date(2024-05-01) + 7d; inside it they
    // would be taken for part of the date.
    return parseOffsets(value);
  }
  if (!call) {
    return fScan->fail(start, std::string(kValueWanted) + "; a text is written in quotes");
  }
  // Exactly four characters are needed, since makeTypeCode below indexes word[0] to word[3].
  if (word.size() != 4) {
    return fScan->fail(start, "expected a value: before ( comes a type code of four characters");
  }
  fScan->moveTo(fScan->at() + 1);
  fScan->skipBlanks();
  if (!parseTyped(makeTypeCode(word[0], word[1], word[2], word[3]), value)) {
    return false;
  }
  fScan->skipBlanks();
  if (!fScan->take(")")) {
    return fScan->fail(fScan->at(), "expected ) to end " + std::string(word) + "(...)");
  }
  return true;
}

// Fills the one field that goes with the kind. The literal's type is left alone, so plain and
// typed values can share this.
void LiteralReader::setNumber(const NumberWord& number, Literal* value) {
  if (number.decimal) {
    value->kind = Literal::Kind::kDecimal;
    value->decimal = number.value;
  } else {
    value->kind = Literal::Kind::kInteger;
    value->integer = number.integer;
  }
}

// The date of date(...): a quoted text, or the bare characters up to a blank or ).
bool LiteralReader::parseDate(Literal* value) {
  size_t start = fScan->at();
  std::string text;
  if (fScan->peek() == '"' || fScan->peek() == '\'') {
    if (!fScan->readQuoted(QuoteMode::kText, &text, nullptr)) {
      return false;
    }
  } else {
    std::string_view all = fScan->text();
    size_t end = start;
    // A blank ends a bare date, so a date written with a blank inside needs quotes. Stopping at )
    // leaves it for the caller to take.
    while (end < all.size() && all[end] != ' ' && all[end] != '\t' && all[end] != '\n' &&
           all[end] != '\r' && all[end] != ')') {
      ++end;
    }
    if (end == start) {
      return fScan->fail(start, "expected a date such as 2024-05-01 or 2024-05-01T10:00Z");
    }
    text.assign(all.substr(start, end - start));
    fScan->moveTo(end);
  }
  value->kind = Literal::Kind::kTime;
  value->base = Literal::TimeBase::kDate;
  // The text is kept as written next to the seconds it stands for.
  value->dateText = text;
  return readTime(text, start, &value->dateSeconds);
}

// The scanner has already passed the text by now, so start is handed in to make the errors point
// at its beginning.
bool LiteralReader::readTime(const std::string& text, size_t start, int64_t* seconds) {
  codec::ParsedTime parsed = codec::parseTime(text);
  switch (parsed.reading) {
    case codec::TimeReading::kTime:
      *seconds = parsed.seconds;
      return true;
    case codec::TimeReading::kSkipped:
      return fScan->fail(start, "a local time that the clocks of this time zone skip");
    case codec::TimeReading::kNoLeapSecond:
      return fScan->fail(start, "no leap second in the rules of this time zone ends that minute");
    // Neither reading is picked. Both are spelled out in the message, so that the user can tell
    // which offset to add.
    case codec::TimeReading::kAmbiguous: {
      std::string earlier;
      std::string later;
      codec::appendIsoTime(&earlier, parsed.seconds);
      codec::appendIsoTime(&later, parsed.later);
      return fScan->fail(start, "a local time that occurs twice in this time zone, as " + earlier +
                                    " and as " + later + ": give it with its offset");
    }
    default:
      return fScan->fail(start,
                         "expected a date YYYY-MM-DD[THH:MM[:SS]][Z|+HH:MM] or seconds "
                         "since 1970");
  }
}

// The offsets after a time: + or -, then a duration such as 7d, as many as are given.
bool LiteralReader::parseOffsets(Literal* value) {
  while (true) {
    // Blanks belong to the time only when a sign follows them. Otherwise the scanner goes back to
    // here and the caller sees the text directly after the time.
    size_t before = fScan->at();
    fScan->skipBlanks();
    bool negative = fScan->peek() == '-';
    if (!negative && fScan->peek() != '+') {
      fScan->moveTo(before);
      return true;
    }
    fScan->moveTo(fScan->at() + 1);
    fScan->skipBlanks();
    size_t start = fScan->at();
    // Asking for a digit also refuses a second sign, as in now - -7d.
    if (fScan->peek() < '0' || fScan->peek() > '9') {
      return fScan->fail(start, "expected a duration such as 7d (s, m, h, d or w)");
    }
    Number seconds;
    if (!fScan->readDuration(&seconds)) {
      return false;
    }
    // A Number of magnitude 0 must not be negative, so - 0d adds a plain zero.
    seconds.negative = negative && seconds.magnitude != 0;
    Number sum;
    // The limit holds for the running sum after each offset, not just for the total. For + 5s -
    // 20s the sum is 5 and then -15; a sum that passes 2^63 - 1 on the way fails even if a later
    // offset would bring it back.
    if (!addNumbers(value->offset, seconds, &sum) || sum.magnitude > uint64_t(INT64_MAX)) {
      return fScan->fail(start, "the offsets add up to more than 2^63 - 1 seconds");
    }
    value->offset = sum;
  }
}

// The value of TYPE(value), read as that type's values are.
bool LiteralReader::parseTyped(type_code type, Literal* value) {
  size_t start = fScan->at();
  std::string name = codec::typeCodeText(type);
  char c = fScan->peek();
  NumberWord number;
  // Set only when number has been filled; number.text is used below on that condition.
  bool isNumber = false;
  if (c == '"' || c == '\'') {
    value->kind = Literal::Kind::kString;
    if (!fScan->readQuoted(QuoteMode::kText, &value->bytes, nullptr)) {
      return false;
    }
  } else if ((c == 'x' || c == 'X') && fScan->peek(1) == '\'') {
    value->kind = Literal::Kind::kBytes;
    if (!fScan->readBytes(&value->bytes)) {
      return false;
    }
  } else if (c == '-' || (c >= '0' && c <= '9')) {
    if (!fScan->readNumber(&number)) {
      return false;
    }
    isNumber = true;
    setNumber(number, value);
  } else if (fScan->word() == "true" || fScan->word() == "false") {
    value->kind = Literal::Kind::kBool;
    value->integer = Number::ofUnsigned(fScan->word() == "true" ? 1 : 0);
    // word() reads at the scanner's position, so the move comes last, once the word has been
    // compared and its value stored.
    fScan->moveTo(start + fScan->word().size());
  } else {
    return fScan->fail(start, "expected the value of " + name +
                                  "(...): a number, a quoted text, true, false or x'...'");
  }
  value->type = type;
  // Raw bytes are accepted for whatever type is named and stay as they are, with kind kBytes.
  if (value->kind == Literal::Kind::kBytes) {
    return true;
  }
  if (isIntegerType(type)) {
    bool boolean = value->kind == Literal::Kind::kBool;
    // A boolean word fits B_BOOL_TYPE alone, and a decimal fits no integer type.
    if ((!isNumber || number.decimal) && !(boolean && type == B_BOOL_TYPE)) {
      return fScan->fail(start, name + "(...) takes an integer or x'...'");
    }
    std::string bytes;
    std::string problem;
    // codec::parseValue takes a text, so a boolean is turned back into its word and a number is
    // passed as it was written.
    std::string text =
        boolean ? (value->integer.magnitude != 0 ? "true" : "false") : std::string(number.text);
    if (!codec::parseValue(type, text, &bytes, &problem)) {
      return fScan->fail(start, "invalid " + name + " value '" + text + "': " + problem);
    }
    const codec::NumberType* width = codec::numberType(type);
    // The value is encoded as the type stores it and read back, so value->integer holds what those
    // bytes mean. For a signed type the 64 bits are taken as int64_t: all ones give -1.
    uint64_t read = codec::readNumber(*width, bytes.data());
    value->integer = width->isSigned ? Number::ofSigned(int64_t(read)) : Number::ofUnsigned(read);
    return true;
  }
  if (type == B_TIME_TYPE) {
    // A quoted date becomes the same kind of literal as date(...), but with its type set and
    // without offsets. The text moves from bytes to dateText.
    if (value->kind == Literal::Kind::kString) {
      std::string text = value->bytes;
      value->bytes.clear();
      value->kind = Literal::Kind::kTime;
      value->base = Literal::TimeBase::kDate;
      value->dateText = text;
      return readTime(text, start, &value->dateSeconds);
    }
    if (value->kind != Literal::Kind::kInteger) {
      return fScan->fail(start, "TIME(...) takes seconds since 1970, a quoted date or x'...'");
    }
    return true;
  }
  if (type == kFloatType || type == kDoubleType) {
    if (!isNumber) {
      return fScan->fail(start, name + "(...) takes a number or x'...'");
    }
    // strtod needs a terminated string, hence the copy. Reading the text again gives integers a
    // real value too: 3 becomes 3.0.
    std::string text(number.text);
    double real = strtod(text.c_str(), nullptr);
    if (type == kFloatType) {
      // Rounding to float first lets the literal match a stored float: 0.1 becomes about
      // 0.10000000149, as the attribute holds it. A number such as 1e39 turns infinite in the step
      // and is refused.
      real = double(float(real));
      if (std::isinf(real)) {
        return fScan->fail(start, "the number is out of the range of FLOT");
      }
    }
    value->kind = Literal::Kind::kDecimal;
    value->decimal = real;
    return true;
  }
  if (value->kind != Literal::Kind::kString) {
    return fScan->fail(start, name + "(...) takes a quoted text or x'...'");
  }
  return true;
}

}  // namespace sorv::query
