#include <regex.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "codec/AttrNames.h"
#include "codec/TimeText.h"
#include "codec/TypeCode.h"
#include "codec/ValueParse.h"
#include "codec/ValueTypes.h"
#include "query/Query.h"
#include "query/RegexCheck.h"
#include "query/Scanner.h"

namespace sorv::query {
namespace {

// What the values of a test may be, by what it reads.
enum class Expect : unsigned char {
  /// An attribute's value: any value; its stored type decides how it compares.
  kAny,
  kInteger,
  kText,
  /// A time or a number of seconds.
  kTime,
  kTypeCode,
  kFileType,
};

constexpr const char kTestWanted[] =
    "expected a test: a name, `name`, {pattern}, @name, @path, @type, @size, @mtime, @uid, "
    "has(), size(), type(), inrange(), true, false, ! or (";
constexpr const char kValueWanted[] =
    "expected a value: a number, a quoted text, true, false, x'...', date(...), now, today or "
    "TYPE(value)";

bool isIntegerType(type_code type) {
  return codec::numberType(type) != nullptr && type != B_TIME_TYPE;
}

class Parser {
 public:
  Parser(std::string_view text, ParseError* error) : fScan(text, error) {}

  bool parseQuery(Node* root) {
    fScan.skipBlanks();
    if (!parseOr(root, 0)) {
      return false;
    }
    fScan.skipBlanks();
    if (!fScan.atEnd()) {
      std::string message = operatorsAt(fScan.at()) + "&&, || or the end of the query";
      if (fScan.at() == fBareEnd && !fScan.bareName().empty()) {
        message += "; a name with blanks is written in backticks, as `Date sent`";
      }
      return fScan.fail(fScan.at(), message);
    }
    return true;
  }

 private:
  // The start of what is expected where a query cannot go on: after a bare name an operator
  // could have come as well.
  std::string operatorsAt(size_t at) const {
    return at == fBareEnd ? "expected an operator (==, !=, <, <=, >, >=, ~, =~, in), "
                          : "expected ";
  }

  bool parseOr(Node* node, size_t depth) {
    return parseList(node, depth, Node::Kind::kOr, "||", "or");
  }

  // The terms go straight into the list's vector, so that no node takes room on the stack,
  // which each level of parentheses takes again.
  bool parseList(Node* node, size_t depth, Node::Kind kind, std::string_view symbol,
                 std::string_view keyword) {
    std::vector<Node> children(1);
    if (!parseTerm(&children[0], depth, kind)) {
      return false;
    }
    while (true) {
      size_t before = fScan.at();
      fScan.skipBlanks();
      if (!fScan.take(symbol) && !fScan.takeKeyword(keyword)) {
        fScan.moveTo(before);
        break;
      }
      fScan.skipBlanks();
      children.emplace_back();
      if (!parseTerm(&children.back(), depth, kind)) {
        return false;
      }
    }
    if (children.size() == 1) {
      *node = std::move(children[0]);
      return true;
    }
    node->kind = kind;
    node->position = children[0].position;
    node->children = std::move(children);
    return true;
  }

  // A term of a disjunction is a conjunction, and one of a conjunction a negation or less.
  bool parseTerm(Node* node, size_t depth, Node::Kind kind) {
    return kind == Node::Kind::kOr ? parseList(node, depth, Node::Kind::kAnd, "&&", "and")
                                   : parseUnary(node, depth);
  }

  bool parseUnary(Node* node, size_t depth) {
    size_t start = fScan.at();
    if (fScan.take("!") || fScan.takeKeyword("not")) {
      if (depth + 1 > kMaxDepth) {
        return fScan.fail(start, "nested too deeply: at most " + std::to_string(kMaxDepth) +
                                     " parentheses and negations");
      }
      fScan.skipBlanks();
      node->kind = Node::Kind::kNot;
      node->position = start;
      node->children.resize(1);
      return parseUnary(&node->children[0], depth + 1);
    }
    return parsePrimary(node, depth);
  }

  bool parsePrimary(Node* node, size_t depth) {
    size_t start = fScan.at();
    node->position = start;
    if (fScan.take("(")) {
      if (depth + 1 > kMaxDepth) {
        return fScan.fail(start, "nested too deeply: at most " + std::to_string(kMaxDepth) +
                                     " parentheses and negations");
      }
      fScan.skipBlanks();
      if (!parseOr(node, depth + 1)) {
        return false;
      }
      fScan.skipBlanks();
      if (!fScan.take(")")) {
        return fScan.fail(fScan.at(), operatorsAt(fScan.at()) + "&&, || or ) to close the ( at " +
                                          std::to_string(start + 1));
      }
      return true;
    }
    std::string_view name = fScan.bareName();
    if (name == "true" || name == "false") {
      fScan.moveTo(start + name.size());
      node->kind = name == "true" ? Node::Kind::kTrue : Node::Kind::kFalse;
      return true;
    }
    node->kind = Node::Kind::kTest;
    Test& test = node->test;
    std::string_view word = fScan.word();
    if (!word.empty() && word.size() == name.size()) {
      size_t after = start + word.size();
      fScan.moveTo(after);
      fScan.skipBlanks();
      if (fScan.peek() == '(') {
        fScan.moveTo(start);
        return parseFunction(word, &test);
      }
      fScan.moveTo(start);
    }
    if (!parseSubject(&test.subject, true)) {
      return false;
    }
    return parseComparison(&test, true);
  }

  bool parseFunction(std::string_view word, Test* test) {
    size_t start = fScan.at();
    bool known = word == "has" || word == "size" || word == "type" || word == "inrange";
    if (!known) {
      return fScan.fail(start, "expected a test: no function is called " + std::string(word) +
                                   "; the functions are has(), size(), type() and inrange()");
    }
    fScan.moveTo(start + word.size());
    fScan.skipBlanks();
    fScan.take("(");
    fScan.skipBlanks();
    bool facts = word == "inrange";
    size_t subjectStart = fScan.at();
    if (!parseSubject(&test->subject, facts)) {
      return false;
    }
    if (test->subject.kind == Subject::Kind::kFact && test->subject.fact == Fact::kType) {
      return fScan.fail(subjectStart, "inrange() takes no @type, which has no order");
    }
    fScan.skipBlanks();
    if (word == "size" || word == "type") {
      if (!fScan.take(")")) {
        return fScan.fail(fScan.at(), "expected ) after the name of " + std::string(word) + "()");
      }
      test->reading = word == "size" ? Reading::kSize : Reading::kType;
      return parseComparison(test, false);
    }
    if (!fScan.take(",")) {
      return fScan.fail(fScan.at(), "expected , after the name of " + std::string(word) + "()");
    }
    fScan.skipBlanks();
    Expect expect = expectOf(*test);
    test->values.resize(word == "has" ? 1 : 2);
    if (word == "has") {
      test->op = Op::kHas;
      if (fScan.peek() != '"' && fScan.peek() != '\'') {
        return fScan.fail(fScan.at(), "expected the quoted text of an item for has()");
      }
      Literal& item = test->values[0];
      item.kind = Literal::Kind::kString;
      item.position = fScan.at();
      if (!fScan.readQuoted(QuoteMode::kText, &item.bytes, nullptr)) {
        return false;
      }
    } else {
      test->op = Op::kInRange;
      if (!parseValue(expect, QuoteMode::kText, &test->values[0])) {
        return false;
      }
      fScan.skipBlanks();
      if (!fScan.take(",")) {
        return fScan.fail(fScan.at(), "expected , and the upper bound of inrange()");
      }
      fScan.skipBlanks();
      if (!parseValue(expect, QuoteMode::kText, &test->values[1])) {
        return false;
      }
    }
    fScan.skipBlanks();
    if (!fScan.take(")")) {
      return fScan.fail(fScan.at(), "expected ) to end " + std::string(word) + "()");
    }
    return true;
  }

  bool parseSubject(Subject* subject, bool facts) {
    size_t start = fScan.at();
    char c = fScan.peek();
    if (c == '@') {
      if (!facts) {
        return fScan.fail(start,
                          "expected the name of an attribute: has(), size() and type() "
                          "read an attribute, not a file test");
      }
      fScan.moveTo(start + 1);
      std::string_view word = fScan.word();
      static constexpr struct {
        const char* name;
        Fact fact;
      } kFacts[] = {{"name", Fact::kName}, {"path", Fact::kPath},   {"type", Fact::kType},
                    {"size", Fact::kSize}, {"mtime", Fact::kMtime}, {"uid", Fact::kUid}};
      for (const auto& known : kFacts) {
        if (word == known.name) {
          subject->kind = Subject::Kind::kFact;
          subject->fact = known.fact;
          fScan.moveTo(start + 1 + word.size());
          return true;
        }
      }
      return fScan.fail(start, "expected a file test: @name, @path, @type, @size, @mtime or @uid");
    }
    if (c == '{') {
      subject->kind = Subject::Kind::kGlob;
      return fScan.readGlob(&subject->glob);
    }
    std::string name;
    if (c == '`') {
      if (!fScan.readQuotedName(&name)) {
        return false;
      }
    } else {
      std::string_view bare = fScan.bareName();
      if (bare.empty()) {
        return fScan.fail(start, facts ? kTestWanted : "expected the name of an attribute");
      }
      if (bare == "and" || bare == "or" || bare == "not" || bare == "in" || bare == "true" ||
          bare == "false") {
        return fScan.fail(start, "expected a test: " + std::string(bare) +
                                     " is a word of the language; an attribute of that name is "
                                     "written `" +
                                     std::string(bare) + "`");
      }
      name.assign(bare);
      fScan.moveTo(start + bare.size());
    }
    bool typed = false;
    std::string kernelName = codec::kernelNameFor(name, &typed);
    if (kernelName.empty()) {
      return fScan.fail(start, "no attribute is shown under the name " + name +
                                   ": raw. comes only before a name without a namespace");
    }
    if (kernelName.size() > codec::kMaxNameLength) {
      return fScan.fail(start, "the name is too long: an extended attribute's name takes at most " +
                                   std::to_string(codec::kMaxNameLength) + " bytes");
    }
    subject->kind = Subject::Kind::kName;
    subject->name = std::move(name);
    subject->kernelName = std::move(kernelName);
    return true;
  }

  Expect expectOf(const Test& test) const {
    if (test.reading == Reading::kSize) {
      return Expect::kInteger;
    }
    if (test.reading == Reading::kType) {
      return Expect::kTypeCode;
    }
    if (test.subject.kind != Subject::Kind::kFact) {
      return Expect::kAny;
    }
    switch (test.subject.fact) {
      case Fact::kName:
      case Fact::kPath:
        return Expect::kText;
      case Fact::kType:
        return Expect::kFileType;
      case Fact::kMtime:
        return Expect::kTime;
      default:
        return Expect::kInteger;
    }
  }

  // Whether the test reads a text that the modifiers, `~` and `=~` apply to.
  bool readsText(const Test& test) const {
    Expect expect = expectOf(test);
    return expect == Expect::kAny || expect == Expect::kText;
  }

  bool parseComparison(Test* test, bool mayExist) {
    size_t before = fScan.at();
    fScan.skipBlanks();
    size_t start = fScan.at();
    static constexpr struct {
      const char* symbol;
      Op op;
    } kOps[] = {{"==", Op::kEqual},        {"!=", Op::kNotEqual}, {"<=", Op::kLessEqual},
                {">=", Op::kGreaterEqual}, {"=~", Op::kMatches},  {"<", Op::kLess},
                {">", Op::kGreater},       {"~", Op::kContains}};
    bool found = false;
    for (const auto& known : kOps) {
      if (fScan.take(known.symbol)) {
        test->op = known.op;
        found = true;
        break;
      }
    }
    if (!found && fScan.takeKeyword("in")) {
      test->op = Op::kIn;
      found = true;
    }
    if (!found) {
      if (!mayExist || test->subject.kind == Subject::Kind::kFact) {
        return fScan.fail(start, "expected an operator: ==, !=, <, <=, >, >=, ~, =~ or in");
      }
      // A bare name: whatever follows is for the caller to judge, which then names the
      // operators too.
      fScan.moveTo(before);
      fBareEnd = start;
      test->op = Op::kExists;
      return true;
    }
    Op op = test->op;
    bool ordering =
        op == Op::kLess || op == Op::kLessEqual || op == Op::kGreater || op == Op::kGreaterEqual;
    Expect expect = expectOf(*test);
    if ((expect == Expect::kTypeCode || expect == Expect::kFileType) &&
        !(op == Op::kEqual || op == Op::kNotEqual || op == Op::kIn)) {
      return fScan.fail(start, std::string(expect == Expect::kTypeCode ? "type()" : "@type") +
                                   " compares with ==, != or in");
    }
    if (!readsText(*test) && (op == Op::kContains || op == Op::kMatches)) {
      return fScan.fail(start, "~ and =~ compare texts");
    }
    if (!parseModifiers(test)) {
      return false;
    }
    fScan.skipBlanks();
    if (op == Op::kContains || op == Op::kMatches) {
      if (fScan.peek() != '"' && fScan.peek() != '\'') {
        return fScan.fail(fScan.at(), std::string("expected a quoted text after ") +
                                          (op == Op::kContains ? "~" : "=~"));
      }
      test->values.resize(1);
      Literal& value = test->values[0];
      value.kind = Literal::Kind::kString;
      value.position = fScan.at();
      value.regex = op == Op::kMatches;
      if (!fScan.readQuoted(value.regex ? QuoteMode::kRegex : QuoteMode::kText, &value.bytes,
                            nullptr)) {
        return false;
      }
      return !value.regex || checkRegex(value);
    }
    QuoteMode mode = ordering ? QuoteMode::kText : QuoteMode::kPattern;
    if (op != Op::kIn) {
      test->values.resize(1);
      return parseValue(expect, mode, &test->values[0]);
    }
    if (!fScan.take("[")) {
      return fScan.fail(fScan.at(), "expected [ and the values of in");
    }
    fScan.skipBlanks();
    if (fScan.take("]")) {
      return true;
    }
    while (true) {
      test->values.emplace_back();
      if (!parseValue(expect, mode, &test->values.back())) {
        return false;
      }
      fScan.skipBlanks();
      if (fScan.take("]")) {
        return true;
      }
      if (!fScan.take(",")) {
        return fScan.fail(fScan.at(), "expected , or ] in the values of in");
      }
      fScan.skipBlanks();
    }
  }

  // [c], [d] and [w] right after ==, !=, ~ or in; after in only where a list follows them.
  bool parseModifiers(Test* test) {
    size_t start = fScan.at();
    if (fScan.peek() != '[') {
      return true;
    }
    std::string_view text = fScan.text();
    size_t end = start + 1;
    while (end < text.size() && (text[end] == 'c' || text[end] == 'd' || text[end] == 'w')) {
      ++end;
    }
    if (test->op == Op::kIn) {
      size_t list = end + 1;
      while (list < text.size() && (text[list] == ' ' || text[list] == '\t' || text[list] == '\n' ||
                                    text[list] == '\r')) {
        ++list;
      }
      if (end == start + 1 || end >= text.size() || text[end] != ']' || list >= text.size() ||
          text[list] != '[') {
        return true;
      }
    } else if (test->op != Op::kEqual && test->op != Op::kNotEqual && test->op != Op::kContains) {
      return true;
    }
    if (!readsText(*test)) {
      return fScan.fail(start, "[c], [d] and [w] apply to texts");
    }
    if (end >= text.size() || text[end] != ']') {
      return fScan.fail(end, "expected the modifiers c, d and w and ]");
    }
    if (end == start + 1) {
      return fScan.fail(end, "expected the modifiers c, d and w between [ and ]");
    }
    for (size_t i = start + 1; i < end; ++i) {
      test->modifiers.fold |= text[i] == 'c';
      test->modifiers.strip |= text[i] == 'd';
      test->modifiers.words |= text[i] == 'w';
    }
    fScan.moveTo(end + 1);
    return true;
  }

  bool checkRegex(const Literal& value) {
    if (value.bytes.find('\0') != std::string::npos) {
      return fScan.fail(value.position, "a regular expression holds no NUL byte");
    }
    if (std::string refusal = regexRefusal(value.bytes); !refusal.empty()) {
      return fScan.fail(value.position, refusal);
    }
    regex_t compiled;
    int status = regcomp(&compiled, value.bytes.c_str(), REG_EXTENDED | REG_NOSUB);
    if (status != 0) {
      char reason[256];
      regerror(status, &compiled, reason, sizeof reason);
      return fScan.fail(value.position,
                        std::string("not a POSIX extended regular expression: ") + reason);
    }
    regfree(&compiled);
    return true;
  }

  bool parseValue(Expect expect, QuoteMode mode, Literal* value) {
    size_t start = fScan.at();
    value->position = start;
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
    bool typed = value->type != 0;
    switch (expect) {
      case Expect::kInteger:
        if (kind != Literal::Kind::kInteger || typed) {
          return fScan.fail(start, "expected an integer");
        }
        break;
      case Expect::kText:
        if (kind != Literal::Kind::kString || typed) {
          return fScan.fail(start, "expected a quoted text");
        }
        break;
      case Expect::kTime:
        if ((kind != Literal::Kind::kInteger && kind != Literal::Kind::kTime) || typed) {
          return fScan.fail(start, "expected a time: date(...), now, today or seconds since 1970");
        }
        break;
      default:
        break;
    }
    return true;
  }

  bool parseTypeCode(Literal* value) {
    size_t start = fScan.at();
    value->kind = Literal::Kind::kTypeCode;
    std::string text;
    if (fScan.peek() == '"' || fScan.peek() == '\'') {
      if (!fScan.readQuoted(QuoteMode::kText, &text, nullptr)) {
        return false;
      }
    } else if (fScan.peek() >= '0' && fScan.peek() <= '9') {
      NumberWord number;
      if (!fScan.readNumber(&number)) {
        return false;
      }
      text.assign(number.text);
      if (text.size() < 3 || text[1] != 'x' || number.decimal) {
        return fScan.fail(start, "expected a type code: four characters, or 0x and hex digits");
      }
    } else {
      std::string_view word = fScan.word();
      if (word.size() != 4) {
        return fScan.fail(start, "expected a type code: four characters, or 0x and hex digits");
      }
      text.assign(word);
      fScan.moveTo(start + 4);
    }
    if (!codec::parseTypeCode(text, &value->type)) {
      return fScan.fail(start, "expected a type code: four characters, or 0x and hex digits");
    }
    return true;
  }

  bool parseFileType(Literal* value) {
    size_t start = fScan.at();
    value->kind = Literal::Kind::kFileType;
    std::string text;
    if (fScan.peek() == '"' || fScan.peek() == '\'') {
      if (!fScan.readQuoted(QuoteMode::kText, &text, nullptr)) {
        return false;
      }
    } else {
      text.assign(fScan.word());
      fScan.moveTo(start + text.size());
    }
    if (text.size() != 1 || std::string_view("fdlpscb").find(text[0]) == std::string_view::npos) {
      return fScan.fail(start, "expected a file type: f, d, l, p, s, c or b");
    }
    value->fileType = text[0];
    return true;
  }

  bool parseAnyValue(QuoteMode mode, Literal* value) {
    size_t start = fScan.at();
    char c = fScan.peek();
    if (c == '"' || c == '\'') {
      value->kind = Literal::Kind::kString;
      value->isPattern = mode == QuoteMode::kPattern;
      return fScan.readQuoted(mode, &value->bytes, value->isPattern ? &value->pattern : nullptr);
    }
    if ((c == 'x' || c == 'X') && fScan.peek(1) == '\'') {
      value->kind = Literal::Kind::kBytes;
      return fScan.readBytes(&value->bytes);
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      NumberWord number;
      if (!fScan.readNumber(&number)) {
        return false;
      }
      setNumber(number, value);
      return true;
    }
    std::string_view word = fScan.word();
    if (word.empty()) {
      return fScan.fail(start, kValueWanted);
    }
    if (word == "true" || word == "false") {
      value->kind = Literal::Kind::kBool;
      value->integer = Number::ofUnsigned(word == "true" ? 1 : 0);
      fScan.moveTo(start + word.size());
      return true;
    }
    if (word == "now" || word == "today") {
      value->kind = Literal::Kind::kTime;
      value->base = word == "now" ? Literal::TimeBase::kNow : Literal::TimeBase::kToday;
      fScan.moveTo(start + word.size());
      return parseOffsets(value);
    }
    fScan.moveTo(start + word.size());
    fScan.skipBlanks();
    bool call = fScan.peek() == '(';
    if (word == "date") {
      if (!call) {
        return fScan.fail(fScan.at(), "expected ( and the date of date(...)");
      }
      fScan.moveTo(fScan.at() + 1);
      fScan.skipBlanks();
      if (!parseDate(value)) {
        return false;
      }
      fScan.skipBlanks();
      if (!fScan.take(")")) {
        return fScan.fail(fScan.at(), "expected ) to end date(...)");
      }
      return parseOffsets(value);
    }
    if (!call) {
      return fScan.fail(start, std::string(kValueWanted) + "; a text is written in quotes");
    }
    if (word.size() != 4) {
      return fScan.fail(start, "expected a value: before ( comes a type code of four characters");
    }
    fScan.moveTo(fScan.at() + 1);
    fScan.skipBlanks();
    if (!parseTyped(makeTypeCode(word[0], word[1], word[2], word[3]), value)) {
      return false;
    }
    fScan.skipBlanks();
    if (!fScan.take(")")) {
      return fScan.fail(fScan.at(), "expected ) to end " + std::string(word) + "(...)");
    }
    return true;
  }

  void setNumber(const NumberWord& number, Literal* value) {
    if (number.decimal) {
      value->kind = Literal::Kind::kDecimal;
      value->decimal = number.value;
    } else {
      value->kind = Literal::Kind::kInteger;
      value->integer = number.integer;
    }
  }

  // The date of date(...): a quoted text, or the bare characters up to a blank or ).
  bool parseDate(Literal* value) {
    size_t start = fScan.at();
    std::string text;
    if (fScan.peek() == '"' || fScan.peek() == '\'') {
      if (!fScan.readQuoted(QuoteMode::kText, &text, nullptr)) {
        return false;
      }
    } else {
      std::string_view all = fScan.text();
      size_t end = start;
      while (end < all.size() && all[end] != ' ' && all[end] != '\t' && all[end] != '\n' &&
             all[end] != '\r' && all[end] != ')') {
        ++end;
      }
      if (end == start) {
        return fScan.fail(start, "expected a date such as 2024-05-01 or 2024-05-01T10:00Z");
      }
      text.assign(all.substr(start, end - start));
      fScan.moveTo(end);
    }
    value->kind = Literal::Kind::kTime;
    value->base = Literal::TimeBase::kDate;
    value->dateText = text;
    return readTime(text, start, &value->dateSeconds);
  }

  bool readTime(const std::string& text, size_t start, int64_t* seconds) {
    codec::ParsedTime parsed = codec::parseTime(text);
    switch (parsed.reading) {
      case codec::TimeReading::kTime:
        *seconds = parsed.seconds;
        return true;
      case codec::TimeReading::kSkipped:
        return fScan.fail(start, "a local time that the clocks of this time zone skip");
      case codec::TimeReading::kNoLeapSecond:
        return fScan.fail(start, "no leap second in the rules of this time zone ends that minute");
      case codec::TimeReading::kAmbiguous: {
        std::string earlier;
        std::string later;
        codec::appendIsoTime(&earlier, parsed.seconds);
        codec::appendIsoTime(&later, parsed.later);
        return fScan.fail(start, "a local time that occurs twice in this time zone, as " + earlier +
                                     " and as " + later + ": give it with its offset");
      }
      default:
        return fScan.fail(start,
                          "expected a date YYYY-MM-DD[THH:MM[:SS]][Z|+HH:MM] or seconds "
                          "since 1970");
    }
  }

  // The offsets after a time: + or -, then a duration such as 7d, as many as are given.
  bool parseOffsets(Literal* value) {
    while (true) {
      size_t before = fScan.at();
      fScan.skipBlanks();
      bool negative = fScan.peek() == '-';
      if (!negative && fScan.peek() != '+') {
        fScan.moveTo(before);
        return true;
      }
      fScan.moveTo(fScan.at() + 1);
      fScan.skipBlanks();
      size_t start = fScan.at();
      if (fScan.peek() < '0' || fScan.peek() > '9') {
        return fScan.fail(start, "expected a duration such as 7d (s, m, h, d or w)");
      }
      Number seconds;
      if (!fScan.readDuration(&seconds)) {
        return false;
      }
      seconds.negative = negative && seconds.magnitude != 0;
      Number sum;
      if (!addNumbers(value->offset, seconds, &sum) || sum.magnitude > uint64_t(INT64_MAX)) {
        return fScan.fail(start, "the offsets add up to more than 2^63 - 1 seconds");
      }
      value->offset = sum;
    }
  }

  // The value of TYPE(value), read as that type's values are.
  bool parseTyped(type_code type, Literal* value) {
    size_t start = fScan.at();
    std::string name = codec::typeCodeText(type);
    char c = fScan.peek();
    NumberWord number;
    bool isNumber = false;
    if (c == '"' || c == '\'') {
      value->kind = Literal::Kind::kString;
      if (!fScan.readQuoted(QuoteMode::kText, &value->bytes, nullptr)) {
        return false;
      }
    } else if ((c == 'x' || c == 'X') && fScan.peek(1) == '\'') {
      value->kind = Literal::Kind::kBytes;
      if (!fScan.readBytes(&value->bytes)) {
        return false;
      }
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      if (!fScan.readNumber(&number)) {
        return false;
      }
      isNumber = true;
      setNumber(number, value);
    } else if (fScan.word() == "true" || fScan.word() == "false") {
      value->kind = Literal::Kind::kBool;
      value->integer = Number::ofUnsigned(fScan.word() == "true" ? 1 : 0);
      fScan.moveTo(start + fScan.word().size());
    } else {
      return fScan.fail(start, "expected the value of " + name +
                                   "(...): a number, a quoted text, true, false or x'...'");
    }
    value->type = type;
    if (value->kind == Literal::Kind::kBytes) {
      return true;
    }
    if (isIntegerType(type)) {
      bool boolean = value->kind == Literal::Kind::kBool;
      if ((!isNumber || number.decimal) && !(boolean && type == B_BOOL_TYPE)) {
        return fScan.fail(start, name + "(...) takes an integer or x'...'");
      }
      std::string bytes;
      std::string problem;
      std::string text =
          boolean ? (value->integer.magnitude != 0 ? "true" : "false") : std::string(number.text);
      if (!codec::parseValue(type, text, &bytes, &problem)) {
        return fScan.fail(start, "invalid " + name + " value '" + text + "': " + problem);
      }
      const codec::NumberType* width = codec::numberType(type);
      uint64_t read = codec::readNumber(*width, bytes.data());
      value->integer = width->isSigned ? Number::ofSigned(int64_t(read)) : Number::ofUnsigned(read);
      return true;
    }
    if (type == B_TIME_TYPE) {
      if (value->kind == Literal::Kind::kString) {
        std::string text = value->bytes;
        value->bytes.clear();
        value->kind = Literal::Kind::kTime;
        value->base = Literal::TimeBase::kDate;
        value->dateText = text;
        return readTime(text, start, &value->dateSeconds);
      }
      if (value->kind != Literal::Kind::kInteger) {
        return fScan.fail(start, "TIME(...) takes seconds since 1970, a quoted date or x'...'");
      }
      return true;
    }
    if (type == kFloatType || type == kDoubleType) {
      if (!isNumber) {
        return fScan.fail(start, name + "(...) takes a number or x'...'");
      }
      std::string text(number.text);
      double real = strtod(text.c_str(), nullptr);
      if (type == kFloatType) {
        real = double(float(real));
        if (std::isinf(real)) {
          return fScan.fail(start, "the number is out of the range of FLOT");
        }
      }
      value->kind = Literal::Kind::kDecimal;
      value->decimal = real;
      return true;
    }
    if (value->kind != Literal::Kind::kString) {
      return fScan.fail(start, name + "(...) takes a quoted text or x'...'");
    }
    return true;
  }

  Scanner fScan;
  /// Where the last bare name ended, after its blanks.
  size_t fBareEnd = std::string_view::npos;
};

}  // namespace

bool parse(std::string_view text, Node* root, ParseError* error) {
  *root = Node();
  Parser parser(text, error);
  return parser.parseQuery(root);
}

}  // namespace sorv::query
