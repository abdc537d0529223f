/*
 * Checks the query parser, its printer, its normaliser and its error display through their text
 * alone, without looking into the tree. Small helpers turn a query into a string or a position,
 * and most tests run a table of cases through one of them. Where a form is printed, it is fed back
 * through the same helper and must come out unchanged, which ties parser and printer together. The
 * last test takes its cases from the grammar file named by a macro, so that file must be readable
 * when the test runs. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "query/Query.h"

namespace {

using sorv::query::Node;
using sorv::query::ParseError;

// Parses and prints without normalising. A failure comes back as text that begins with "error at",
// so a comparison shows the parser's reason, and the grammar test can search for those words.
std::string printed(const std::string& text) {
  Node root;
  ParseError error;
  if (!sorv::query::parse(text, &root, &error)) {
    return "error at " + std::to_string(error.position) + ": " + error.message;
  }
  return sorv::query::print(root);
}

// Like printed(), but the tree goes through normalise() first, so the tables can state the normal
// form as query text.
std::string normalised(const std::string& text) {
  Node root;
  ParseError error;
  if (!sorv::query::parse(text, &root, &error)) {
    return "error at " + std::to_string(error.position) + ": " + error.message;
  }
  return sorv::query::print(sorv::query::normalise(root));
}

// Where a query stops parsing, or npos where it parses.
size_t stopsAt(const std::string& text, std::string* message = nullptr) {
  Node root;
  ParseError error;
  if (sorv::query::parse(text, &root, &error)) {
    return std::string::npos;
  }
  // The message is wanted only by callers that show or check it; the others pass nothing.
  if (message != nullptr) {
    *message = error.message;
  }
  return error.position;
}

// No query can stop at npos, so success and failure fit in the same column of a table.
constexpr size_t kParses = std::string::npos;

// Positions count from 0. "Pages 10" stops at 6, where the 1 stands, and "Pages >=" at 8, its
// length, since the value is missing at the end. A bad escape is reported at its backslash, a bad
// regular expression at its opening quote, and a value that does not fit its type at the argument:
// 10 in "X == LONG(4294967296)". Limits are tried on both sides: 18446744073709551615 parses, and
// one more is refused.
TEST(QueryParseTest, AcceptsAndRefusesWithTheCaretWhereTheQueryStops) {
  struct Case {
    // A std::string and not a char pointer, because one case holds a NUL inside the name and is
    // built with its length of 4; a pointer would end the query there.
    std::string query;
    // The expected result of stopsAt(): the offset of the error, or kParses.
    size_t stops;
  } cases[] = {
      {"Pages >= 10 && Title ~ \"report\" && BEOS:TYPE == \"text/*\"", kParses},
      {"Pages", kParses},
      {"!Pages", kParses},
      {"not Pages", kParses},
      {"notPages", kParses},  // a name
      {"Pages and Title or not Status", kParses},
      {"(Pages)", kParses},
      {"`Date sent` > now-7d", kParses},
      {"`a\\`b\\\\c\\x41`", kParses},
      {"{Date*}", kParses},
      {"{user.xdg.*} ~ 'x'", kParses},
      {"user.xdg.tags", kParses},
      {"raw.x", kParses},
      {"_trk/pinfo_le", kParses},
      {"Länge > 3", kParses},
      {"has(user.xdg.tags, \"urgent\")", kParses},
      {"size(Title) > 10", kParses},
      {"type(Pages) == LONG", kParses},
      {"type(Pages) in [LONG, \"LLNG\", 0x554c4c47]", kParses},
      {"inrange(Pages, 10, 20)", kParses},
      {"inrange(@mtime, today-1w, today)", kParses},
      {"Pages in [1, 2.5, \"a\", x'00', true]", kParses},
      {"Pages in []", kParses},
      {"Title ==[cd] \"resume\"", kParses},
      {"Title in[c] [\"a\", \"b\"]", kParses},
      {"Title ~[dw] \"report\"", kParses},
      {"Title =~ \"^re(p|q)ort$\"", kParses},
      {"Title =~ 'a\\.b'", kParses},
      {"@name == \"*.pdf\"", kParses},
      {"@type in [f, d] && @size > 0 && @uid == 1000", kParses},
      {"@mtime > date(\"2024-05-01T10:00Z\") - 3h", kParses},
      {"@mtime < 1714557600", kParses},
      {"X == LONG(-2147483648) || X == ULLG(18446744073709551615)", kParses},
      {"X == FLOT(0.1) || X == DBLE(1e300) || X == BOOL(true) || X == TIME(\"2024-05-01\")",
       kParses},
      {"X == -9223372036854775808 || X == 18446744073709551615 || X == 0x10", kParses},
      {"X == -0.0 || X > 1.5e-3", kParses},
      {"true || false", kParses},
      {"\tPages\n&&\r\nTitle ", kParses},
      // Refused, with where.
      {"", 0},
      {"   ", 3},
      {"Pages >=", 8},
      {"Pages >= && X", 9},
      {"Pages 10", 6},
      {"Pages = 10", 6},
      {"Pages & Title", 6},
      {"(Pages", 6},
      {"Pages)", 5},
      {"a && && b", 5},
      {"and", 0},
      {"Pages == and", 9},
      {"`", 1},
      {"``", 0},
      {"`a\\qb`", 2},
      {"`a\\x00`", 2},
      {std::string("`a\0`", 4), 2},
      {"{}", 0},
      {"{a", 2},
      {"Title == \"abc", 13},
      {"Title == 'it\\'s", 15},
      {"Title == \"a\\q\"", 11},
      {"Title == \"a\\x4\"", 11},
      {"Title == report", 9},
      {"Title =~ \"((\"", 9},
      // The bounds of -m, at each side.
      {"Title =~ \"a{511}\"", kParses},
      {"Title =~ \"a{512}\"", 9},
      {"Title =~ \"(a{10}){10}|b{300}\"", kParses},
      {"Title =~ \"(a{100}){100}\"", 9},
      {"Title =~ \"a+++++++++++++\"", 9},
      {"Title =~ \"((((((((((((a+)+)+)+)+)+)+)+)+)+)+)+)+\"", 9},
      {"Title =~ \"[]{}]{99}\\\\{400}\"", kParses},
      {"Title =~ \"(a)\\1\"", 9},
      {"Title =~ [c] \"x\"", 9},
      {"Title <[c] \"x\"", 7},
      {"Title ==[x] \"x\"", 9},
      {"Title ==[] \"x\"", 9},
      {"X == 18446744073709551616", 5},
      {"X == -9223372036854775809", 5},
      {"X == 1e999", 5},
      {"X == 7d", 6},
      {"X == 1.2.3", 8},
      {"X == 0x1g", 8},
      {"X == x'0'", 8},
      {"X == x'0g'", 8},
      {"X == now - 7", 12},
      {"X == now - 7y", 12},
      {"X == now - x", 11},
      {"X == date(\"2024-13-01\")", 10},
      {"X == date()", 10},
      {"X == date 2024", 10},
      {"X == LONG(4294967296)", 10},
      {"X == LONG(1.5)", 10},
      {"X == CSTR(5)", 10},
      {"X == LONGER(5)", 5},
      {"X == FLOT(1e39)", 10},
      {"raw.user.x", 0},
      {"raw.", 0},
      {"@size == \"big\"", 9},
      {"@size", 5},
      {"@size ~ \"x\"", 6},
      {"@sizes > 1", 0},
      {"@type == q", 9},
      {"@type < f", 6},
      {"@name == 5", 9},
      {"@mtime > 1.5", 9},
      {"size(Title) == \"a\"", 15},
      {"size(Title)", 11},
      {"size(@size) > 1", 5},
      {"type(Pages) > LONG", 12},
      {"type(Pages) == LONGER", 15},
      {"has(X, 5)", 7},
      {"inrange(@type, f, d)", 8},
      {"inrange(X, 1)", 12},
      {"foo(X)", 0},
      {"Pages in [1, 2", 14},
      {"Pages in [1,]", 12},
      {"Pages in 1", 9},
  };
  for (const Case& c : cases) {
    std::string message;
    // The query and the parser's message are added to a failure, since the position alone does not
    // tell which rule refused the text.
    EXPECT_EQ(stopsAt(c.query, &message), c.stops) << c.query << ": " << message;
  }
}

TEST(QueryParseTest, NestingStopsAtItsBound) {
  // Builds a query with exactly kMaxDepth parentheses around one name, the deepest that must still
  // parse.
  std::string deepest(sorv::query::kMaxDepth, '(');
  deepest += "Pages" + std::string(sorv::query::kMaxDepth, ')');
  EXPECT_EQ(stopsAt(deepest), kParses);
  // With one more parenthesis the error falls on the innermost one, which is at offset kMaxDepth
  // because that many stand before it.
  EXPECT_EQ(stopsAt("(" + deepest + ")"), sorv::query::kMaxDepth);
  // Negations count towards the same bound without any parenthesis, so a long run of '!' must be
  // stopped too.
  std::string negated(sorv::query::kMaxDepth, '!');
  EXPECT_EQ(stopsAt(negated + "Pages"), kParses);
  std::string message;
  EXPECT_EQ(stopsAt(negated + "!Pages", &message), sorv::query::kMaxDepth);
  EXPECT_NE(message.find("nested too deeply"), std::string::npos) << message;
  // A long flat list takes no depth.
  std::string wide = "a0";
  // Joins 100000 names, a0 to a99999, on a single level, far more terms than nesting would allow.
  for (int i = 1; i < 100000; ++i) {
    wide += " || a" + std::to_string(i);
  }
  EXPECT_EQ(stopsAt(wide), kParses);
}

TEST(QueryParseTest, NameLengthStopsAtTheKernelsBound) {
  // The prefix takes 10 of the 255 bytes, which leaves 245 for the name. One more makes 256 and is
  // refused at 0, where the name begins.
  std::string typed(255 - 10, 'n');  // user.beos. and the name: 255 bytes
  EXPECT_EQ(stopsAt(typed), kParses);
  EXPECT_EQ(stopsAt(typed + "n"), 0u);
  // A name that already starts with "user." gets no further prefix: 5 + 250 = 255 bytes is the
  // longest accepted, which shows that the bound applies to the full kernel name.
  std::string kernel = "user." + std::string(250, 'n');
  EXPECT_EQ(stopsAt(kernel), kParses);
  EXPECT_EQ(stopsAt(kernel + "n"), 0u);
}

// The caret is placed by columns and not by bytes: in the case with "Länge", the j of ja is byte
// 10 of the query but stands in column 9, because ä takes two bytes. The indent of two blanks goes
// before both lines, so it shifts the query and the caret alike.
TEST(QueryParseTest, TheErrorShowsTheQueryWithACaretUnderTheFault) {
  auto rendered = [](const std::string& text) {
    Node root;
    ParseError error;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a lambda that returns a string.
    EXPECT_FALSE(sorv::query::parse(text, &root, &error)) << text;
    return error.message + "\n" + sorv::query::renderError(text, error, "  ");
  };
  EXPECT_EQ(rendered("Pages >= && Title"),
            "expected a value: a number, a quoted text, true, false, x'...', date(...), now, "
            "today or TYPE(value)\n"
            "  Pages >= && Title\n"
            "           ^\n");
  EXPECT_EQ(rendered("Pages 10"),
            "expected an operator (==, !=, <, <=, >, >=, ~, =~, in), &&, || or the end of the "
            "query\n"
            "  Pages 10\n"
            "        ^\n");
  // The parser takes Date as the whole name and stops at sent, offset 5. The hint about backticks
  // appears here but not for "Pages 10", where a number follows the name.
  EXPECT_EQ(rendered("Date sent > now-1d"),
            "expected an operator (==, !=, <, <=, >, >=, ~, =~, in), &&, || or the end of the "
            "query; a name with blanks is written in backticks, as `Date sent`\n"
            "  Date sent > now-1d\n"
            "       ^\n");
  // A character of several bytes takes one column, and a control character shows as '?'.
  EXPECT_EQ(rendered("Länge\t== ja"),
            "expected a value: a number, a quoted text, true, false, x'...', date(...), now, "
            "today or TYPE(value); a text is written in quotes\n"
            "  Länge?== ja\n"
            "           ^\n");
  // The message counts from 1 and so names 10 for the quote at offset 9, while the caret stands
  // just past the last character, where the closing quote is missing.
  EXPECT_EQ(rendered("Title == \"open"),
            "expected \" to end the text begun at 10\n"
            "  Title == \"open\n"
            "                ^\n");
}

// Printing settles spelling but keeps the meaning and the grouping, so "(a && b) && c" keeps its
// parentheses. Time offsets are summed and written in the largest unit that divides them: 1w - 1d
// gives 6d, while 90m stays as it is. 2E3 becomes 2000.0 and not 2000, so that it is still a
// fraction when parsed again. A star keeps its backslash after ==, where a bare one is a pattern,
// and loses it after ~ and <.
TEST(QueryParseTest, PrintsBackAFormThatParsesIntoItself) {
  struct Case {
    const char* query;
    const char* printed;
  } cases[] = {
      {"Pages>=10&&Title~'report'", "Pages >= 10 && Title ~ \"report\""},
      {"not a and b or c", "!a && b || c"},
      {"a && (b || c)", "a && (b || c)"},
      {"(a && b) && c", "(a && b) && c"},
      {"a || (b || c)", "a || (b || c)"},
      {"!(Pages >= 10)", "!(Pages >= 10)"},
      {"!!Pages", "!!Pages"},
      {"`Date sent` == 1", "`Date sent` == 1"},
      {"`and` && `a\\`b` && `x\\xffy`", "`and` && `a\\`b` && `x\\xffy`"},
      {"`Pages`", "Pages"},
      {"{Date \\*\\}*}", "{Date \\*\\}*}"},
      {"X == \"a*b\\*c\\?d?\"", "X == \"a*b\\*c\\?d?\""},
      {"X ~ \"a*b\\*\"", "X ~ \"a*b*\""},
      {"X < '\\*'", "X < \"*\""},
      {"X == 'it\\'s \"so\"\\n\\t\\0\\x01\\xff'", "X == \"it's \\\"so\\\"\\n\\t\\0\\x01\\xff\""},
      {"X =~ 'a\\.b\\\\c\\'d\"'", "X =~ \"a\\.b\\\\c'd\\\"\""},
      {"X == 0x10 || X == -0 || X == 1.50 || X == 1e300 || X == -0.0 || X == 2E3",
       "X == 16 || X == 0 || X == 1.5 || X == 1e+300 || X == -0.0 || X == 2000.0"},
      {"X == now-7d || X > today + 1w - 1d || X < date(2024-05-01) + 90m",
       "X == now-1w || X > today+6d || X < date(\"2024-05-01\")+90m"},
      {"X == now - 0s", "X == now"},
      {"X == x'00FF'", "X == x'00ff'"},
      {"X == LONG(0x2a) || X == BOOL(true) || X == BOOL(1) || X == FLOT(0.1) || X == DBLE(5)",
       "X == LONG(42) || X == BOOL(true) || X == BOOL(1) || X == FLOT(0.1) || X == DBLE(5.0)"},
      {"X == TIME('2024-05-01') || X == CSTR('a*') || X == RAWT(x'01')",
       "X == TIME(\"2024-05-01\") || X == CSTR(\"a*\") || X == RAWT(x'01')"},
      {"type(X) in [LONG, 'a b ', \"0x12\", 0x00000001]",
       "type(X) in [LONG, \"a b \", 0x00000012, 0x00000001]"},
      {"@type in [f,'d'] && @name ==[dc] '*.TXT' && X in[w] ['a']",
       "@type in [f, d] && @name ==[cd] \"*.TXT\" && X in[w] [\"a\"]"},
      {"has( X , 'a' ) && size ( X ) > 1 && inrange ( X , 1 , 2 )",
       "has(X, \"a\") && size(X) > 1 && inrange(X, 1, 2)"},
      {"true && !false", "true && !false"},
  };
  for (const Case& c : cases) {
    std::string once = printed(c.query);
    EXPECT_EQ(once, c.printed) << c.query;
    // The printed form must be a fixed point: parsing it and printing again gives the same text.
    EXPECT_EQ(printed(once), once) << c.query;
  }
}

TEST(QueryParseTest, NormalisesWithoutPushingNegationsInward) {
  struct Case {
    const char* query;
    const char* normalised;
  } cases[] = {
      {"a && (b && c) && (d || (e || f))", "a && b && c && (d || e || f)"},
      {"!!a", "a"},
      {"!!!a", "!a"},
      {"!(a && b)", "!(a && b)"},
      {"!(Pages == 10)", "!(Pages == 10)"},
      {"a && true", "a"},
      {"a && false", "false"},
      {"a || true", "true"},
      {"a || false || b", "a || b"},
      {"!true || a", "a"},
      {"a && a && b && a", "a && b"},
      {"Pages in [5]", "Pages == 5"},
      {"Pages in []", "false"},
      {"Pages in [] || Title", "Title"},
      {"!(Pages in [])", "true"},
      {"inrange(Pages, 10, 5)", "false"},
      {"inrange(Pages, 5, 5)", "inrange(Pages, 5, 5)"},
      {"inrange(Pages, 5.5, 5)", "false"},
      {"inrange(Pages, 5, 5.5)", "inrange(Pages, 5, 5.5)"},
      {"inrange(Title, \"b\", \"a\")", "false"},
      {"inrange(Title, \"b\", x'00')", "inrange(Title, \"b\", x'00')"},
      {"inrange(Pages, LONG(9), LONG(1))", "inrange(Pages, LONG(9), LONG(1))"},
      {"inrange(@mtime, now, now-1d)", "inrange(@mtime, now, now-1d)"},
  };
  for (const Case& c : cases) {
    std::string once = normalised(c.query);
    EXPECT_EQ(once, c.normalised) << c.query;
    // Normalising the normal form must change nothing, which would fail if one pass left work for
    // a second.
    EXPECT_EQ(normalised(once), once) << c.query;
  }
}

// Every example of the grammar parses, and prints back into a form that parses into itself.
TEST(QueryParseTest, EveryExampleOfTheGrammarParses) {
  std::ifstream grammar(SORV_QUERY_GRAMMAR);
  // Stops the test at once and shows the path, instead of failing later on a count of 0.
  ASSERT_TRUE(grammar) << SORV_QUERY_GRAMMAR;
  std::string line;
  int examples = 0;
  const std::string mark = "(* e.g. ";
  while (std::getline(grammar, line)) {
    // An example has to begin and end on one line. The end is searched from the right, so an
    // example that itself contains " *)" is kept whole. The last condition skips a line whose only
    // end mark stands before the example begins.
    size_t start = line.find(mark);
    size_t end = line.rfind(" *)");
    if (start == std::string::npos || end == std::string::npos || end < start) {
      continue;
    }
    // For "(* e.g. Pages > 1 *)" the mark is 8 long and the end is at 17, so 17 - 0 - 8 = 9
    // characters are taken: "Pages > 1".
    std::string example = line.substr(start + mark.size(), end - start - mark.size());
    ++examples;
    std::string once = printed(example);
    EXPECT_EQ(once.find("error at"), std::string::npos) << example << ": " << once;
    EXPECT_EQ(printed(once), once) << example;
  }
  // Guards against passing with nothing checked, as would happen if the grammar wrote its examples
  // with another mark. At least 21 must be found.
  EXPECT_GT(examples, 20);
}

}  // namespace
