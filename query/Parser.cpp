/*
 * Parses a query by recursive descent into a tree of nodes. A disjunction is made of conjunctions,
 * these of negations, and below them stand parentheses, constants and single tests. A test reads
 * its subject, then its operator and modifiers, and then its values through a LiteralReader that
 * shares the scanner. Each routine starts where the scanner stands and returns false once the
 * error is set, so failure passes straight up. Lookahead works by moving the scanner back, and the
 * depth is handed down to bound the recursion.
 */
#include <regex.h>

#include <string>

#include "codec/AttrNames.h"
#include "codec/RegexShape.h"
#include "query/Literals.h"
#include "query/Query.h"
#include "query/Scanner.h"

namespace sorv::query {
namespace {

constexpr const char kTestWanted[] =
    "expected a test: a name, `name`, {pattern}, @name, @path, @type, @size, @mtime, @uid, "
    "has(), size(), type(), inrange(), true, false, ! or (";
class Parser {
 public:
  Parser(std::string_view text, ParseError* error) : fScan(text, error), fValues(&fScan) {}

  bool parseQuery(Node* root) {
    fScan.skipBlanks();
    if (!parseOr(root, 0)) {
      return false;
    }
    fScan.skipBlanks();
    if (!fScan.atEnd()) {
      std::string message = operatorsAt(fScan.at()) + "&&, || or the end of the query";
      // For the query `Date sent`, Date is read as a test for existence and fBareEnd is 5, where
      // sent begins. Another name at that very place suggests a name with a blank in it, so the
      // hint about backticks is added.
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
    // fBareEnd starts as npos, which matches no position, so operators are offered only directly
    // behind a name that was read without one.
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
      // Blanks are given back when no operator follows, so the list ends right after its last term
      // and the caller skips them itself.
      size_t before = fScan.at();
      fScan.skipBlanks();
      if (!fScan.take(symbol) && !fScan.takeKeyword(keyword)) {
        fScan.moveTo(before);
        break;
      }
      fScan.skipBlanks();
      // Growing the vector may move the earlier nodes, so no pointer to a child is kept from one
      // round to the next.
      children.emplace_back();
      if (!parseTerm(&children.back(), depth, kind)) {
        return false;
      }
    }
    // A single term takes the place of its list. The query `a` thus becomes one test, not a
    // disjunction around a conjunction.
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
    // This is what makes && bind tighter than ||: a || b && c becomes a disjunction of a and the
    // conjunction of b and c.
    return kind == Node::Kind::kOr ? parseList(node, depth, Node::Kind::kAnd, "&&", "and")
                                   : parseUnary(node, depth);
  }

  // A negation covers the whole test that follows, comparison included: !a == 1 negates a == 1.
  bool parseUnary(Node* node, size_t depth) {
    size_t start = fScan.at();
    if (fScan.take("!") || fScan.takeKeyword("not")) {
      // Checked before descending, as each ! costs a level of recursion just as a parenthesis
      // does.
      if (depth + 1 > kMaxDepth) {
        return fScan.fail(start, "nested too deeply: at most " + std::to_string(kMaxDepth) +
                                     " parentheses and negations");
      }
      fScan.skipBlanks();
      node->kind = Node::Kind::kNot;
      node->position = start;
      // A kNot node has exactly one child, which folding reads without checking the size.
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
      // Parentheses leave no node of their own: what they hold is written into this node, along
      // with its position.
      if (!parseOr(node, depth + 1)) {
        return false;
      }
      fScan.skipBlanks();
      if (!fScan.take(")")) {
        // Positions count from 0, while the message counts characters from 1.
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
    // A function's name has to be a plain word that makes up the whole bare name; a bare name that
    // runs on past the word is read as an attribute.
    if (!word.empty() && word.size() == name.size()) {
      size_t after = start + word.size();
      fScan.moveTo(after);
      fScan.skipBlanks();
      // Only a parenthesis makes the word a function, so size == 3 tests an attribute called size.
      // The scanner goes back to the name either way, because both parseFunction and parseSubject
      // begin there.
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
    // The result needs no check: parsePrimary has already seen the parenthesis behind the word and
    // its blanks.
    fScan.take("(");
    fScan.skipBlanks();
    // Only inrange() may read a file test; the other three functions make parseSubject refuse an
    // @.
    bool facts = word == "inrange";
    size_t subjectStart = fScan.at();
    if (!parseSubject(&test->subject, facts)) {
      return false;
    }
    // A file test can come only from inrange() here, which is why the message names that function.
    if (test->subject.kind == Subject::Kind::kFact && test->subject.fact == Fact::kType) {
      return fScan.fail(subjectStart, "inrange() takes no @type, which has no order");
    }
    fScan.skipBlanks();
    if (word == "size" || word == "type") {
      if (!fScan.take(")")) {
        return fScan.fail(fScan.at(), "expected ) after the name of " + std::string(word) + "()");
      }
      test->reading = word == "size" ? Reading::kSize : Reading::kType;
      // size() and type() change what is read from the attribute and then go on as an ordinary
      // comparison. They are no test without an operator, hence the false.
      return parseComparison(test, false);
    }
    if (!fScan.take(",")) {
      return fScan.fail(fScan.at(), "expected , after the name of " + std::string(word) + "()");
    }
    fScan.skipBlanks();
    Expect expect = expectOf(*test);
    // Sized once before reading, so the addresses of both bounds stay valid.
    test->values.resize(word == "has" ? 1 : 2);
    if (word == "has") {
      test->op = Op::kHas;
      // The item has to be a quoted text whatever the attribute's type, so it is read without
      // fValues, and its kind and position are set by hand.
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
      // Bounds are read as plain texts, not as patterns.
      if (!fValues.read(expect, QuoteMode::kText, &test->values[0])) {
        return false;
      }
      fScan.skipBlanks();
      if (!fScan.take(",")) {
        return fScan.fail(fScan.at(), "expected , and the upper bound of inrange()");
      }
      fScan.skipBlanks();
      if (!fValues.read(expect, QuoteMode::kText, &test->values[1])) {
        return false;
      }
    }
    fScan.skipBlanks();
    if (!fScan.take(")")) {
      return fScan.fail(fScan.at(), "expected ) to end " + std::string(word) + "()");
    }
    return true;
  }

  // Reads one of four forms, told apart by the first character: a file test after @, a glob in
  // braces, a name in backticks or a bare name. Only the last two are translated into a kernel
  // name.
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
        // The whole word has to match, so @sizes is refused instead of being read as @size with
        // something left over.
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
      // These words would make the query ambiguous as names. parsePrimary takes true and false
      // itself, but inside a function such as size(true) they arrive here. A name in backticks
      // skips this check, which is how such an attribute can still be named.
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
    // Wanted by kernelNameFor but not used here.
    bool typed = false;
    std::string kernelName = codec::kernelNameFor(name, &typed);
    if (kernelName.empty()) {
      return fScan.fail(start, "no attribute is shown under the name " + name +
                                   ": raw. comes only before a name without a namespace");
    }
    // The limit applies to the translated name, whose length may differ from what was typed.
    if (kernelName.size() > codec::kMaxNameLength) {
      return fScan.fail(start, "the name is too long: an extended attribute's name takes at most " +
                                   std::to_string(codec::kMaxNameLength) + " bytes");
    }
    subject->kind = Subject::Kind::kName;
    subject->name = std::move(name);
    subject->kernelName = std::move(kernelName);
    return true;
  }

  // The reading decides before the subject does: size(a) compares integers and type(a) type codes.
  // Other tests of attributes take any value, and a file test takes what its fact holds; the
  // default stands for @size and @uid.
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

  // Reads the operator and all that follows it. With mayExist set, an attribute without an
  // operator becomes a test for its existence.
  bool parseComparison(Test* test, bool mayExist) {
    size_t before = fScan.at();
    fScan.skipBlanks();
    size_t start = fScan.at();
    // The first symbol that fits is taken, so <= and >= must stand before < and >; otherwise a <=
    // 3 would be read as < and leave the = behind.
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
    // Tried last, as a keyword and not as a symbol like the others.
    if (!found && fScan.takeKeyword("in")) {
      test->op = Op::kIn;
      found = true;
    }
    if (!found) {
      // A file test needs an operator even where an attribute may stand alone, so @size by itself
      // is an error.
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
    // Codes have no order and are no texts, which leaves equality and membership.
    if ((expect == Expect::kTypeCode || expect == Expect::kFileType) &&
        !(op == Op::kEqual || op == Op::kNotEqual || op == Op::kIn)) {
      return fScan.fail(start, std::string(expect == Expect::kTypeCode ? "type()" : "@type") +
                                   " compares with ==, != or in");
    }
    if (!readsText(*test) && (op == Op::kContains || op == Op::kMatches)) {
      return fScan.fail(start, "~ and =~ compare texts");
    }
    // Modifiers have to be read before the values, since after in both of them begin with a
    // bracket.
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
      // Also chooses the quote mode below and whether the text is then checked as a regular
      // expression.
      value.regex = op == Op::kMatches;
      if (!fScan.readQuoted(value.regex ? QuoteMode::kRegex : QuoteMode::kText, &value.bytes,
                            nullptr)) {
        return false;
      }
      return !value.regex || checkRegex(value);
    }
    // Only ==, != and in take patterns; an ordering needs one definite text to compare with.
    QuoteMode mode = ordering ? QuoteMode::kText : QuoteMode::kPattern;
    if (op != Op::kIn) {
      test->values.resize(1);
      return fValues.read(expect, mode, &test->values[0]);
    }
    if (!fScan.take("[")) {
      return fScan.fail(fScan.at(), "expected [ and the values of in");
    }
    fScan.skipBlanks();
    // An empty list is valid and leaves no values; folding turns such a test into false.
    if (fScan.take("]")) {
      return true;
    }
    // A value has to follow each comma, so [1, ] fails at the closing bracket.
    while (true) {
      test->values.emplace_back();
      if (!fValues.read(expect, mode, &test->values.back())) {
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
    // Stops at the first character that is no modifier letter; end should then stand on the
    // closing bracket.
    while (end < text.size() && (text[end] == 'c' || text[end] == 'd' || text[end] == 'w')) {
      ++end;
    }
    // After in, a bracket may open the list itself. It opens modifiers only if the letters are
    // closed and another [ follows, as in `in [c] ["a"]`. In all other cases the scanner stays put
    // and parseComparison reads the bracket as the list.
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
    // Comes after the test for a list, so that @size in [1, 2] is not mistaken for a use of
    // modifiers.
    if (!readsText(*test)) {
      return fScan.fail(start, "[c], [d] and [w] apply to texts");
    }
    if (end >= text.size() || text[end] != ']') {
      return fScan.fail(end, "expected the modifiers c, d and w and ]");
    }
    if (end == start + 1) {
      return fScan.fail(end, "expected the modifiers c, d and w between [ and ]");
    }
    // Letters may come in any order and may repeat: [cwc] sets the same flags as [cw].
    for (size_t i = start + 1; i < end; ++i) {
      test->modifiers.fold |= text[i] == 'c';
      test->modifiers.strip |= text[i] == 'd';
      test->modifiers.words |= text[i] == 'w';
    }
    fScan.moveTo(end + 1);
    return true;
  }

  // Compiles the expression only to find errors while its position in the query is known; the
  // literal keeps just the text.
  bool checkRegex(const Literal& value) {
    // Has to come before regcomp, which reads a C string and would silently stop at the NUL.
    if (value.bytes.find('\0') != std::string::npos) {
      return fScan.fail(value.position, "a regular expression holds no NUL byte");
    }
    // The bounds of -m, which keep regcomp's stack, memory and time small.
    if (std::string refusal = codec::regexTooMuch(value.bytes); !refusal.empty()) {
      return fScan.fail(value.position, "a regular expression of " + refusal);
    }
    // Refused before compiling, like an expression beyond the bounds, so regcomp is not run on
    // either.
    if (codec::regexHasBackReference(value.bytes)) {
      return fScan.fail(value.position, std::string(codec::kBackReferenceRefusal));
    }
    regex_t compiled;
    int status = regcomp(&compiled, value.bytes.c_str(), REG_EXTENDED | REG_NOSUB);
    // A failed regcomp leaves nothing to free, so regfree is called only on success.
    if (status != 0) {
      char reason[256];
      regerror(status, &compiled, reason, sizeof reason);
      return fScan.fail(value.position,
                        std::string("not a POSIX extended regular expression: ") + reason);
    }
    regfree(&compiled);
    return true;
  }

  // fValues keeps a pointer to fScan, so a copied or moved Parser would go on reading values
  // through the old one's scanner.
  Scanner fScan;
  LiteralReader fValues;
  /// Where the last bare name ended, after its blanks.
  size_t fBareEnd = std::string_view::npos;
};

}  // namespace

// The root is emptied first but may hold a tree after a failure, for instance when text is left
// over behind a complete query. Only the result tells whether it can be used.
bool parse(std::string_view text, Node* root, ParseError* error) {
  *root = Node();
  Parser parser(text, error);
  return parser.parseQuery(root);
}

}  // namespace sorv::query
