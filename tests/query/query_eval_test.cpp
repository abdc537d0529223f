/*
 * Runs query text through the whole path: parse() builds a Node tree, Plan fixes the reads and
 * their order against a set clock, and Evaluator decides one file at a time from its FileFacts and
 * an AttrSource. FakeSource stands for the file's attributes and counts fetches and listings, so
 * tests check the cost of a query as well as its verdict. An Evaluator keeps counts and a learned
 * order from file to file; verdictOf() makes a new one per call, while tests of that state hold on
 * to one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "codec/AttrNames.h"
#include "platform/Errors.h"
#include "query/Evaluator.h"
#include "query/Plan.h"
#include "query/Query.h"

namespace {

using sorv::query::Clock;
using sorv::query::Evaluator;
using sorv::query::FileFacts;
using sorv::query::Node;
using sorv::query::Outcome;
using sorv::query::Plan;
using sorv::query::PlanOptions;
using sorv::query::Verdict;

// A fixed clock keeps now and today independent of the machine. The two lie 36000 seconds, ten
// hours, apart, so now is later than today and earlier than today+1d.
constexpr int64_t kNow = 1714557600;    // 2024-05-01T10:00:00Z
constexpr int64_t kToday = 1714521600;  // 2024-05-01T00:00:00Z

// A file's extended attributes in memory, which counts the reads made of it.
class FakeSource : public sorv::query::AttrSource {
 public:
  // Keyed by kernel name, with the bytes as they would be on disk: a typed attribute includes its
  // type code.
  std::map<std::string, std::string> stored;
  // Names that exist but whose read gives this status. They win over an entry of the same name in
  // stored.
  std::map<std::string, status_t> failing;
  // What listNames returns; the names are filled in either way.
  status_t listStatus = B_OK;
  int fetches = 0;
  int lists = 0;

  status_t fetch(const char* kernelName, std::string* value) override {
    // Counted before the lookup, so reads of missing or failing attributes cost as much as
    // successful ones.
    ++fetches;
    if (auto failed = failing.find(kernelName); failed != failing.end()) {
      return failed->second;
    }
    auto found = stored.find(kernelName);
    if (found == stored.end()) {
      return B_ENTRY_NOT_FOUND;
    }
    *value = found->second;
    return B_OK;
  }

  status_t listNames(std::string* names) override {
    ++lists;
    names->clear();
    for (const auto& each : stored) {
      names->append(each.first);
      names->push_back('\0');
    }
    // Failing names are listed too: a listing can show an attribute whose value cannot be read,
    // and the tests of failing reads depend on that difference.
    for (const auto& each : failing) {
      names->append(each.first);
      names->push_back('\0');
    }
    return listStatus;
  }
};

template <typename T>
std::string bytesOf(T value) {
  // Bytes come out in the order of the host. T must be a plain value such as an integer or a
  // float, since its memory is copied as it is.
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// A typed attribute under its kernel name.
void put(FakeSource* source, const std::string& name, type_code type, const std::string& bytes) {
  bool typed = false;
  // X becomes user.beos.X with the type code in front of its bytes. For a name that kernelNameFor
  // calls untyped, the bytes are stored alone and the type is dropped.
  std::string kernel = sorv::codec::kernelNameFor(name, &typed);
  source->stored[kernel] = typed ? sorv::codec::encodeTyped(type, bytes) : bytes;
}

Plan planOf(const std::string& query, const PlanOptions& options = {}) {
  Node root;
  sorv::query::ParseError error;
  // EXPECT rather than ASSERT, because a fatal assertion cannot stand in a function that returns a
  // value. After a parse error the plan is still made from whatever root holds, so look at this
  // message first.
  EXPECT_TRUE(sorv::query::parse(query, &root, &error)) << query << ": " << error.message;
  // Root and the clock end with this call, so a Plan has to own whatever it needs from them.
  return Plan(root, Clock{kNow, kToday}, options);
}

Verdict verdictOf(const std::string& query, FakeSource& source, const FileFacts& facts = {}) {
  Plan plan = planOf(query);
  // The plan is a named local, not a temporary, so that it outlives the evaluator built on it.
  Evaluator evaluator(plan);
  return evaluator.evaluate(facts, source).verdict;
}

const char* shown(Verdict verdict) {
  return verdict == Verdict::kMatch ? "match" : verdict == Verdict::kNoMatch ? "no match" : "error";
}

constexpr type_code kFlot = sorv::query::kFloatType;
constexpr type_code kDble = sorv::query::kDoubleType;

// The stored type and the length of the bytes decide how a value reads. Three bytes under an int32
// type are no number, although 01 02 03 would make 197121 in little-endian order; only the byte
// literal x'010203' matches them. A literal with a type, such as ULLG(...), also asks for that
// stored type, so it fails on an int64 of the same value.
TEST(QueryEvalTest, ValuesCompareByTheirStoredTypeAtEveryRangeEnd) {
  // NaN makes ==, < and >= false and != true, so the long disjunction fails while both
  // inequalities hold.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 9007199254740992 is 2^53, where doubles stop holding every integer. The integer literal ending
  // in 993 is compared exactly and is greater; with .0 added it is first rounded to a double,
  // which is 2^53 again, and so equal. In the same way 0.1f widened to a double lies slightly
  // above 0.1, and equals only FLOT(0.1), which is rounded to a float too.
  struct Case {
    type_code type;
    // The value without its type code, which put() adds. Literals with a NUL inside are given a
    // length, because std::string would otherwise stop at the first NUL. INT32_MAX and INT32_MIN
    // are widened to int64_t before 1 is added or taken, which avoids overflow and makes the time
    // eight bytes long.
    std::string bytes;
    // One closing NUL of a string is ignored when it is compared as text but counts in a byte
    // literal: abc with its NUL equals "abc" and x'61626300', but not x'616263'. A NUL elsewhere
    // makes the value bytes, which == can still compare and ~ cannot search.
    const char* query;
    bool matches;
  } cases[] = {
      // Integers compare exactly across signed and unsigned 64 bits, never through a double.
      {B_UINT64_TYPE, bytesOf(UINT64_MAX), "X == 18446744073709551615", true},
      {B_UINT64_TYPE, bytesOf(UINT64_MAX), "X == 18446744073709551614", false},
      {B_UINT64_TYPE, bytesOf(UINT64_MAX - 1), "X < 18446744073709551615", true},
      {B_UINT64_TYPE, bytesOf(UINT64_MAX), "X > 9223372036854775807", true},
      {B_UINT64_TYPE, bytesOf(UINT64_MAX), "X > -1", true},
      {B_UINT64_TYPE, bytesOf(UINT64_MAX), "X == -1", false},
      {B_UINT64_TYPE, bytesOf(UINT64_MAX), "X < 1.8446744073709552e19", true},  // 2^64
      {B_UINT64_TYPE, bytesOf(UINT64_MAX), "X == 1.8446744073709552e19", false},
      {B_UINT64_TYPE, bytesOf(uint64_t(1) << 63), "X == 9223372036854775808", true},
      {B_UINT64_TYPE, bytesOf(uint64_t(1) << 63), "X == -9223372036854775808", false},
      {B_INT64_TYPE, bytesOf(INT64_MIN), "X == -9223372036854775808", true},
      {B_INT64_TYPE, bytesOf(INT64_MIN), "X < -9223372036854775807", true},
      {B_INT64_TYPE, bytesOf(INT64_MIN), "X == 9223372036854775808", false},
      {B_INT64_TYPE, bytesOf(INT64_MIN), "X >= -9.223372036854775808e18", true},
      {B_INT64_TYPE, bytesOf(INT64_MIN), "X > -9.223372036854775808e18", false},
      {B_INT64_TYPE, bytesOf(INT64_MAX), "X < 9.223372036854775807e18", true},  // 2^63
      {B_INT64_TYPE, bytesOf(INT64_MAX), "X == LLNG(9223372036854775807)", true},
      {B_INT64_TYPE, bytesOf(INT64_MAX), "X == ULLG(9223372036854775807)", false},
      {B_INT32_TYPE, bytesOf(INT32_MIN), "X == -2147483648 && X == LONG(-2147483648)", true},
      {B_INT32_TYPE, std::string("\x01\x02\x03", 3), "X == 197121", false},  // three bytes
      {B_INT32_TYPE, std::string("\x01\x02\x03", 3), "X == x'010203'", true},
      {B_INT32_TYPE, std::string("\x01\x02\x03", 3), "X == \"\\x01\\x02\\x03\"", false},
      {B_BOOL_TYPE, std::string(1, '\x02'), "X == true", false},
      {B_BOOL_TYPE, std::string(1, '\x02'), "X == 2", true},
      {B_BOOL_TYPE, std::string(1, '\x01'), "X == true && X == BOOL(true)", true},
      {B_UINT8_TYPE, std::string(1, '\xff'), "X == 255 && X > -1", true},
      {B_INT8_TYPE, std::string(1, '\xff'), "X == -1", true},
      // IEEE: NaN equals nothing, != holds for it; a decimal is read as the nearest double.
      {kDble, bytesOf(nan), "X == 0.0 || X < 1 || X >= 1 || X == x'00'", false},
      {kDble, bytesOf(nan), "X != 0.0 && X != 1", true},
      {kDble, bytesOf(9007199254740992.0), "X == 9007199254740993", false},
      {kDble, bytesOf(9007199254740992.0), "X < 9007199254740993", true},
      {kDble, bytesOf(9007199254740992.0), "X == 9007199254740993.0", true},  // the same double
      {kDble, bytesOf(-0.0), "X == 0 && X == 0.0 && X == -0.0", true},
      {kDble, bytesOf(1e300), "X > 18446744073709551615", true},
      {kFlot, bytesOf(0.1f), "X == 0.1", false},
      {kFlot, bytesOf(0.1f), "X == FLOT(0.1) && X > 0.1", true},
      {kFlot, bytesOf(16777216.0f), "X == 16777217", false},
      {kFlot, std::string("\x00\x00\x80", 3), "X == 0 || X == 0.0", false},
      // TIME: 4 bytes are signed 32-bit seconds, 8 bytes signed 64-bit ones.
      {B_TIME_TYPE, bytesOf(INT32_MIN), "X == date(\"1901-12-13T20:45:52Z\")", true},
      {B_TIME_TYPE, bytesOf(INT32_MIN), "X == -2147483648 && X < date(1901-12-14)", true},
      {B_TIME_TYPE, bytesOf(INT32_MAX), "X == date(2038-01-19T03:14:07Z)", true},
      {B_TIME_TYPE, bytesOf(int64_t(INT32_MAX) + 1), "X == date(2038-01-19T03:14:08Z)", true},
      {B_TIME_TYPE, bytesOf(int64_t(INT32_MAX) + 1), "X > 2147483647 && X == 2147483648.0", true},
      {B_TIME_TYPE, bytesOf(int64_t(INT32_MIN) - 1), "X < date(\"1901-12-13T20:45:52Z\")", true},
      {B_TIME_TYPE, bytesOf(INT64_MIN), "X < -9223372036854775807", true},
      {B_TIME_TYPE, bytesOf(INT64_MAX), "X == 9223372036854775807 && X > now+1000000w", true},
      {B_TIME_TYPE, bytesOf(int32_t(kNow)), "X == now && X > today && X < today+1d", true},
      {B_TIME_TYPE, bytesOf(int32_t(kNow)), "X == TIME(\"2024-05-01T10:00Z\")", true},
      {B_TIME_TYPE, std::string("\x01\x02\x03\x04\x05", 5), "X == 0 || X < now || X > now", false},
      {B_TIME_TYPE, bytesOf(int32_t(kNow)), "X == \"1714557600\"", false},  // no text
      {B_INT32_TYPE, bytesOf(int32_t(kNow)), "X == now", false},            // an integer is no time
      // Texts: string types without their closing NUL, raw values that are UTF-8 without NUL.
      {B_STRING_TYPE, std::string("abc\0", 4), "X == \"abc\" && X < \"abd\" && X ~ \"B\"", true},
      {B_STRING_TYPE, std::string("abc\0", 4), "X == x'61626300'", true},
      {B_STRING_TYPE, std::string("abc\0", 4), "X == x'616263'", false},
      {B_STRING_TYPE, "abc", "X == \"abc\" && X == CSTR(\"abc\")", true},
      {B_STRING_TYPE, std::string("a\0b\0", 4), "X == \"a\\0b\\0\"", true},  // bytes, not text
      {B_STRING_TYPE, std::string("a\0b\0", 4), "X ~ \"a\"", false},
      {B_STRING_TYPE, "caf\xc3", "X ==[c] \"CAF\\xc3\" && X == \"caf?\"", true},
      {B_RAW_TYPE, "\xff\xfe", "X == \"\\xff\\xfe\" && X == \"\\xff?\"", true},
      {B_RAW_TYPE, "\xff\xfe", "X ~ \"\\xff\" || X ==[c] \"\\xff\\xfe\" || X == 1", false},
      {B_RAW_TYPE, "report", "X ~ \"POR\" && X =~ \"^re\" && X == RAWT(\"report\")", true},
      {B_RAW_TYPE, "report", "X == CSTR(\"report\")", false},
      {makeTypeCode('A', 'B', 'C', 'D'), "text", "X == \"text\" && type(X) == ABCD", true},
  };
  for (const Case& c : cases) {
    FakeSource source;
    put(&source, "X", c.type, c.bytes);
    Verdict verdict = verdictOf(c.query, source);
    // An error counts as no match here, so the message prints the verdict to tell the two apart,
    // after the four letters of the type.
    EXPECT_EQ(verdict == Verdict::kMatch, c.matches)
        << c.query << " on " << sorv::codec::encodeTyped(c.type, "").substr(0, 4) << ": "
        << shown(verdict);
  }
}

// A comparison with a missing attribute is false whatever its operator, != included. Hence Pages
// != 10 fails while !(Pages == 10) holds, and the two must not be rewritten into each other.
TEST(QueryEvalTest, AMissingAttributeOrAPairThatCannotBeComparedMakesAComparisonFalse) {
  FakeSource source;
  put(&source, "Title", B_STRING_TYPE, "report");
  struct Case {
    const char* query;
    bool matches;
    // How many pairs of value and literal had types that do not compare. A missing attribute adds
    // none. In the list [1, 2, "report"] the text Title fails against both numbers before it meets
    // the string, which makes 2.
    uint64_t incomparable;
  } cases[] = {
      {"Pages >= 10", false, 0},
      {"!(Pages >= 10)", true, 0},
      {"Pages != 10", false, 0},
      {"!(Pages == 10)", true, 0},
      {"Pages", false, 0},
      {"!Pages", true, 0},
      {"Title > 5", false, 1},
      {"!(Title > 5)", true, 1},
      {"Title != 5", false, 1},
      {"Title in [1, 2, \"report\"]", true, 2},
      {"size(Pages) == 0", false, 0},
      {"size(Title) == 6", true, 0},
      {"type(Pages) != LONG", false, 0},
  };
  for (const Case& c : cases) {
    Plan plan = planOf(c.query);
    // The counts add up over the life of an evaluator, so each case gets its own.
    Evaluator evaluator(plan);
    Outcome outcome = evaluator.evaluate({}, source);
    EXPECT_EQ(outcome.verdict == Verdict::kMatch, c.matches) << c.query;
    EXPECT_EQ(evaluator.counts().incomparable, c.incomparable) << c.query;
  }
}

TEST(QueryEvalTest, NamesAreTheNamesThatSorvAttrShows) {
  FakeSource source;
  // Kernel names are written out here instead of going through put(), because the step from kernel
  // name to shown name is what the test is about. Pages is found as Pages and not under its full
  // kernel name.
  source.stored["user.beos.Pages"] = sorv::codec::encodeTyped(B_INT32_TYPE, bytesOf(int32_t(42)));
  source.stored["user.beos.Short"] = "ab";  // too short for a type code: a raw attribute
  source.stored["user.beos.Date sent"] = sorv::codec::encodeTyped(B_STRING_TYPE, "May");
  source.stored["user.xdg.tags"] = "a,urgent";
  // A name without a namespace is shown behind raw., so this is raw.x and the next one raw.raw.y;
  // the bare names x and raw.y find nothing.
  source.stored["x"] = "on FUSE";
  source.stored["raw.y"] = "on FUSE too";
  struct Case {
    const char* query;
    bool matches;
  } cases[] = {
      {"Pages == 42", true},
      {"user.beos.Pages", false},
      {"Short", false},
      {"user.beos.Short == \"ab\"", true},
      {"`Date sent` == \"May\"", true},
      {"`user.xdg.tags` && user.xdg.tags ~ \"URGENT\" && has(user.xdg.tags, \"urgent\")", true},
      {"raw.x == \"on FUSE\" && raw.raw.y", true},
      {"x || raw.y", false},
      {"{P*} == 42 && {Date *} && {user.beos.*} == \"ab\"", true},
      {"{S*} || {user.beos.P*}", false},
      {"{raw.*} == \"on FUSE too\"", true},
      {"{*} ~ \"fuse\"", true},
  };
  // A pattern matches shown names and holds if one of the attributes behind it does: {*} ~ "fuse"
  // needs a single value with that text. {S*} misses Short, which is shown as user.beos.Short.
  for (const Case& c : cases) {
    EXPECT_EQ(verdictOf(c.query, source) == Verdict::kMatch, c.matches) << c.query;
  }
}

// In brackets, c ignores case, d ignores diacritics and w matches whole words. Folding can change
// the length, as ß equals SS and the ligature ﬁ equals FI, so texts cannot be compared character
// by character. It does not merge wide letters with ASCII ones: Ａｂ equals ａＢ but not ab.
TEST(QueryEvalTest, TextsFoldAndStripByUnicodeRulesInTheCoveredScripts) {
  // Words end at underscores, hyphens, dots and the like, and a phrase needs neighbouring words:
  // quarterly_report-2024.pdf has "report 2024" but not "report pdf", since 2024 stands between.
  struct Case {
    // The Kelvin sign is a literal of its own because the e of "elvin" is a hex digit and would be
    // drawn into the escape before it.
    const char* value;
    const char* query;
    bool matches;
  } cases[] = {
      {"Straße", "X ==[c] \"STRASSE\" && X ==[c] \"strasse\"", true},
      {"Straße", "X == \"STRASSE\"", false},
      {"Résumé", "X ==[cd] \"resume\" && X ==[d] \"Resume\"", true},
      {"Résumé", "X ==[c] \"resume\"", false},
      {"Re\xcc\x81sume\xcc\x81", "X ==[d] \"Resume\"", true},  // combining marks
      {"ΣΊΣΥΦΟΣ", "X ==[c] \"σίσυφος\" && X ==[cd] \"σισυφος\"", true},
      {"МОСКВА", "X ==[c] \"москва\"", true},
      {"Ёлка", "X ==[cd] \"елка\"", true},
      {"ՀԱՅ", "X ==[c] \"հայ\"", true},
      {"Ａｂ", "X ==[c] \"ａＢ\"", true},
      {"Ａｂ", "X ==[c] \"ab\"", false},
      {"\xe2\x84\xaa"
       "elvin",
       "X ==[c] \"kelvin\"", true},  // the Kelvin sign
      {"İstanbul", "X ==[cd] \"istanbul\"", true},
      {"ﬁle", "X ==[c] \"FILE\"", true},
      {"東京", "X ==[c] \"東京\" && X ~ \"京\"", true},
      {"Quarterly Report", "X ~ \"report\" && X ~[w] \"REPORT\" && X ~ \"ly re\"", true},
      {"Quarterly Report", "X ~[w] \"port\" || X ~[w] \"ly re\"", false},
      {"quarterly_report-2024.pdf", "X ==[w] \"report 2024\" && X ==[w] \"rep*\"", true},
      {"quarterly_report-2024.pdf", "X ==[w] \"port\" || X ==[w] \"report pdf\"", false},
      {"naïve·café", "X ==[wcd] \"CAFE\" && X ==[w] \"naïve café\"", true},
      {"αβγ", "X == \"α?γ\" && X == \"*γ\" && X == \"???\"", true},
      {"αβγ", "X == \"??\" || X == \"????\"", false},
      {"abc", "X =~ \"^a.c$\" && X =~ \"b\" && !(X =~ \"^b\")", true},
      {"a\nc", "X =~ \"^a.c$\"", true},
      {"abc\n", "X =~ \"c$\"", false},
      {"a, b ,urgent", "has(X, \"b\") && has(X, \"urgent\") && !has(X, \"a, b\")", true},
  };
  for (const Case& c : cases) {
    FakeSource source;
    put(&source, "X", B_STRING_TYPE, c.value);
    EXPECT_EQ(verdictOf(c.query, source) == Verdict::kMatch, c.matches) << c.query;
  }
}

TEST(QueryEvalTest, FileTestsReadTheFactsAndNoAttribute) {
  FakeSource source;
  put(&source, "Pages", B_INT32_TYPE, bytesOf(int32_t(3)));
  FileFacts facts;
  facts.path = "dir/Report.PDF";
  facts.name = "Report.PDF";
  facts.type = 'f';
  // The largest unsigned value shows that sizes are not squeezed through a signed integer or a
  // double.
  facts.size = UINT64_MAX;
  facts.mtimeSeconds = kToday;
  // Half a second past today: the time is greater than today and less than today+1s, and equality
  // with today fails. Dropping the nanoseconds would turn all three around.
  facts.mtimeNanoseconds = 500000000;
  facts.uid = 1000;
  struct Case {
    const char* query;
    bool matches;
  } cases[] = {
      {"@name ==[c] \"*.pdf\" && @path == \"dir/*\" && @path ~ \"/rep\"", true},
      {"@name == \"*.pdf\"", false},
      {"@type == f && @type in [d, f] && @type != l", true},
      {"@size == 18446744073709551615 && @uid == 1000 && @uid in [0, 1000]", true},
      {"@mtime > today && @mtime < today+1s && !(@mtime == today)", true},
      {"@mtime > 1714521600 && inrange(@mtime, today, now)", true},
  };
  for (const Case& c : cases) {
    // The source is shared by all cases, and each must leave its counters at zero: the facts alone
    // have to settle these queries.
    source.fetches = 0;
    EXPECT_EQ(verdictOf(c.query, source, facts) == Verdict::kMatch, c.matches) << c.query;
    EXPECT_EQ(source.fetches + source.lists, 0) << c.query;
  }
  Plan plan = planOf("Pages > 1 && @size > 0 && @name == \"*.PDF\"");
  // Tests on facts move ahead of the attribute, which costs a read, and the name test comes before
  // the size test, whatever order the query gives.
  EXPECT_EQ(plan.order(), "@name == \"*.PDF\" && @size > 0 && Pages > 1");
  // Tells the caller which facts to gather: this query uses the size and never the modification
  // time.
  EXPECT_TRUE(plan.needsFact(sorv::query::Fact::kSize));
  EXPECT_FALSE(plan.needsFact(sorv::query::Fact::kMtime));
}

TEST(QueryEvalTest, AConjunctionOfNamesReadsOneByOneAndStopsAtTheFirstFalseTerm) {
  Plan plan = planOf("Pages >= 10 && Title ~ \"report\" && BEOS:TYPE == \"text/*\"");
  // One false term ends a conjunction, so a file without these names costs one read, and listing
  // them first would save nothing.
  EXPECT_FALSE(plan.listsNames());
  EXPECT_EQ(plan.explain(),
            "query: Pages >= 10 && Title ~ \"report\" && BEOS:TYPE == \"text/*\"\n"
            "order: BEOS:TYPE == \"text/*\" && Pages >= 10 && Title ~ \"report\"\n"
            "reads: user.beos.BEOS:TYPE, user.beos.Pages, user.beos.Title, one at a time as far "
            "as the query needs them; the order adapts to the files seen\n");
  Evaluator evaluator(plan);
  FakeSource none;
  EXPECT_EQ(evaluator.evaluate({}, none).verdict, Verdict::kNoMatch);
  // The first term in the plan's order, BEOS:TYPE, is missing and settles the result, so Pages and
  // Title are not read.
  EXPECT_EQ(none.fetches, 1);
  EXPECT_EQ(none.lists, 0);
  FakeSource all;
  put(&all, "BEOS:TYPE", B_MIME_STRING_TYPE, std::string("text/plain\0", 11));
  put(&all, "Pages", B_INT32_TYPE, bytesOf(int32_t(12)));
  put(&all, "Title", B_STRING_TYPE, "Quarterly Report");
  EXPECT_EQ(evaluator.evaluate({}, all).verdict, Verdict::kMatch);
  EXPECT_EQ(all.fetches, 3);
  // A name that the query uses twice is read once.
  FakeSource twice;
  put(&twice, "Pages", B_INT32_TYPE, bytesOf(int32_t(12)));
  EXPECT_EQ(verdictOf("Pages > 1 && Pages < 20 && !(Pages == 5)", twice), Verdict::kMatch);
  // Three terms use Pages, but its value is kept for the rest of the file after the first read.
  EXPECT_EQ(twice.fetches, 1);
}

TEST(QueryEvalTest, WideDisjunctionsAndNamePatternsListTheNamesFirst) {
  // A file with none of the names would take this many reads one by one; from three on, the
  // list is read first.
  struct Case {
    const char* query;
    // Whether the plan reads the list of names first. For a file with no attributes, A || B || C
    // must look at all three, and so must !A && !B && !C, as each negation is true. A && B && C &&
    // D stops after one. A test on facts, such as @size, adds no read to the sum.
    bool lists;
  } cases[] = {
      {"A || B", false},
      {"A || B || C", true},
      {"!A && !B", false},
      {"!A && !B && !C", true},
      {"A && B && C && D", false},
      {"(A || B) && C", false},
      {"(A || B || C) && D", false},  // D first: a file without it takes one read
      {"{A*}", true},
      {"@size > 1 || A || B", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(planOf(c.query).listsNames(), c.lists) << c.query;
  }
  PlanOptions never;
  // Zero turns this listing off, even for a disjunction of three names.
  never.listAt = 0;
  EXPECT_FALSE(planOf("A || B || C", never).listsNames());

  Plan wide = planOf("A == 1 || B == 1 || C == 1");
  Evaluator evaluator(wide);
  FakeSource empty;
  EXPECT_EQ(evaluator.evaluate({}, empty).verdict, Verdict::kNoMatch);
  EXPECT_EQ(empty.lists, 1);
  // The list shows that none of the three names is there, so one call replaces three reads.
  EXPECT_EQ(empty.fetches, 0);
  FakeSource onlyC;
  put(&onlyC, "C", B_INT32_TYPE, bytesOf(int32_t(1)));
  EXPECT_EQ(evaluator.evaluate({}, onlyC).verdict, Verdict::kMatch);
  EXPECT_EQ(onlyC.lists, 1);
  // A and B are ruled out by the list; C alone has to be read for its value.
  EXPECT_EQ(onlyC.fetches, 1);

  FakeSource named;
  put(&named, "Pages", B_INT32_TYPE, bytesOf(int32_t(1)));
  put(&named, "Title", B_STRING_TYPE, "x");
  // Stored directly under a kernel name outside user.beos., so it is shown under that same name
  // and has no type code.
  named.stored["user.comment"] = "c";
  EXPECT_EQ(verdictOf("{P*} == 1", named), Verdict::kMatch);
  EXPECT_EQ(named.lists, 1);
  EXPECT_EQ(named.fetches, 1);  // Pages alone: the pattern matches no other name
  // The source is used again for the next queries, so its counters go back to zero before each
  // one.
  named.fetches = 0;
  named.lists = 0;
  EXPECT_EQ(verdictOf("{*}", named), Verdict::kMatch);
  EXPECT_EQ(named.fetches, 0);  // shown under one name or the other, both match
  named.fetches = 0;
  EXPECT_EQ(verdictOf("{user.c*}", named), Verdict::kMatch);
  EXPECT_EQ(named.fetches, 0);  // user.comment is shown so without its value
  named.fetches = 0;
  EXPECT_EQ(verdictOf("{user.*}", named), Verdict::kMatch);
  // user.beos.Pages and user.beos.Title are read first, to find out that they are typed and
  // so shown without user.beos.
  EXPECT_EQ(named.fetches, 2);
}

TEST(QueryEvalTest, TheOrderAdaptsAndTheResultNeverDependsOnIt) {
  // B is rare and A common: after a while B goes first, so that a file without B takes one
  // read instead of two.
  Plan plan = planOf("A == 1 && B == 1");
  // The learned order lives in this evaluator, so all the files below must go through the same
  // one.
  Evaluator evaluator(plan);
  FakeSource common;
  put(&common, "A", B_INT32_TYPE, bytesOf(int32_t(1)));
  FakeSource both;
  put(&both, "A", B_INT32_TYPE, bytesOf(int32_t(1)));
  put(&both, "B", B_INT32_TYPE, bytesOf(int32_t(1)));
  // Files with A but not B teach the evaluator that B is the term that fails. The number of reads
  // is left open during this phase.
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(evaluator.evaluate({}, common).verdict, Verdict::kNoMatch);
  }
  common.fetches = 0;
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(evaluator.evaluate({}, common).verdict, Verdict::kNoMatch);
  }
  // One read for each of the 100 files: B now goes first, and its absence ends the evaluation
  // before A is read.
  EXPECT_EQ(common.fetches, 100);
  // With the order changed, a file that has both attributes must still match.
  EXPECT_EQ(evaluator.evaluate({}, both).verdict, Verdict::kMatch);
  // 256 files to learn from, 100 to measure and one that matches make 357.
  EXPECT_EQ(evaluator.counts().files, 357u);
  EXPECT_EQ(evaluator.counts().matched, 1u);
}

// A failed read is a third value beside true and false. False && error is false and true || error
// is true, on whichever side the error stands; only when the other terms leave the result open
// does the error become the verdict. An empty list makes "in" false without the value, and {*}
// needs only the listing.
TEST(QueryEvalTest, AReadThatFailsDecidesOnlyWhereTheResultDependsOnIt) {
  FakeSource source;
  // Set by kernel name, since put() fills only the attributes that can be read.
  source.failing["user.beos.Bad"] = B_PERMISSION_DENIED;
  put(&source, "Good", B_INT32_TYPE, bytesOf(int32_t(1)));
  struct Case {
    const char* query;
    Verdict verdict;
  } cases[] = {
      {"Bad == 1 && Missing", Verdict::kNoMatch},
      {"Missing && Bad == 1", Verdict::kNoMatch},
      {"Bad == 1 || Good", Verdict::kMatch},
      {"Good || Bad == 1", Verdict::kMatch},
      {"Bad == 1 && Good", Verdict::kError},
      {"!Bad", Verdict::kError},
      {"Bad in []", Verdict::kNoMatch},
      {"{*}", Verdict::kMatch},
      // Bad, or user.beos.Bad when the value is short: only the value tells.
      {"{B*}", Verdict::kError},
      {"{B*} == 1 || {G*} == 1", Verdict::kMatch},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(verdictOf(c.query, source), c.verdict) << c.query;
  }
  Plan plan = planOf("Bad == 1 && Good");
  Evaluator evaluator(plan);
  Outcome outcome = evaluator.evaluate({}, source);
  EXPECT_EQ(outcome.status, B_PERMISSION_DENIED);
  // The outcome names the attribute as it is shown, not as user.beos.Bad, along with the status of
  // its failed read.
  EXPECT_EQ(outcome.name, "Bad");
  EXPECT_EQ(evaluator.counts().errors, 1u);

  // Here the listing itself fails. No single attribute is to blame, so the name of the outcome
  // stays empty while the status is passed on.
  FakeSource unlisted;
  unlisted.listStatus = B_IO_ERROR;
  Plan listing = planOf("{*}");
  Evaluator lister(listing);
  outcome = lister.evaluate({}, unlisted);
  EXPECT_EQ(outcome.verdict, Verdict::kError);
  EXPECT_EQ(outcome.status, B_IO_ERROR);
  EXPECT_EQ(outcome.name, "");
}

TEST(QueryEvalTest, TellsWhichAttributesItRead) {
  FakeSource source;
  put(&source, "Title", B_STRING_TYPE, "report");
  put(&source, "Pages", B_INT32_TYPE, bytesOf(int32_t(3)));
  // All three terms have to be true for a match, so each name is looked up, Missing included.
  Plan plan = planOf("Title ~ \"rep\" && Pages > 1 && !Missing");
  Evaluator evaluator(plan);
  // The verdict is not used; the call is needed because readAttributes reports on the file
  // evaluated last.
  evaluator.evaluate({}, source);
  std::vector<sorv::query::ReadAttribute> read;
  evaluator.readAttributes(&read);
  std::string names;
  for (const auto& each : read) {
    names += std::string(each.name) + "=" + std::string(each.value) + ";";
  }
  // Missing was looked up but does not exist, so it is left out. Names are the shown ones and
  // values come without their type code. The expected number is built with bytesOf, so it fits any
  // byte order, and the NULs in it survive because these are std::string objects.
  EXPECT_EQ(names, "Title=report;Pages=" + bytesOf(int32_t(3)) + ";");
}

TEST(QueryEvalTest, ExplainsConstantsAndTheClock) {
  // Nothing is in an empty list, so the first term is false and takes the whole conjunction with
  // it: Title disappears from the plan and no file needs a read.
  EXPECT_EQ(planOf("Pages in [] && Title").explain(),
            "query: false\norder: false\nreads: nothing: no file matches\n");
  // The reverse case: true in a disjunction makes the plan constant although @type could differ
  // from file to file.
  EXPECT_EQ(planOf("@type == d || true").constant(), std::optional<bool>(true));
  // The clock line shows the instants that now and today stand for, so a relative time can be
  // checked against the text.
  EXPECT_EQ(planOf("@mtime > now-1d").explain(),
            "query: @mtime > now-1d\norder: @mtime > now-1d\n"
            "file tests: @mtime, before any attribute\nreads: no attribute\n"
            "clock: now is 2024-05-01T10:00:00Z, today began at 2024-05-01T00:00:00Z\n");
  // Only the current time goes in; the start of the day is worked out from it, here 36000 seconds
  // earlier.
  Clock clock = sorv::query::clockAt(kNow);
  EXPECT_EQ(clock.now, kNow);
  EXPECT_EQ(clock.today, kToday);
}

}  // namespace
