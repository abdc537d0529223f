#include "index/Planner.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "codec/Utf8.h"
#include "index/Writer.h"
#include "query/PlanData.h"

namespace sorv::index {
namespace {

using query::Bound;
using query::Literal;
using query::Number;
using query::Op;
using query::Order;

// NaN is never kept as a REAL (Values.h): the numbers lie between the infinities.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// A scan of every file costs this much more per file than a range's row: each file needs its
// values looked up one by one.
constexpr double kEverythingCost = 1.5;
// The rows of a driver are joined with at most this many other terms.
constexpr size_t kMostFilters = 4;
// The trigram table is asked how many texts it finds up to this many.
constexpr int kTrigramProbe = 10000;
// The trigrams of a needle that the trigram table is asked for, at most: each more costs the
// table a list of texts to merge, 0.1 to 0.3 ms a trigram at 100,000 texts, and finds fewer texts
// only where the ones asked for are common; the evaluator drops the texts that do not match.
constexpr size_t kTrigramsAsked = 3;

Range interval(std::optional<Key> low, bool lowOpen, std::optional<Key> high, bool highOpen) {
  Range range;
  range.low = std::move(low);
  range.lowOpen = lowOpen;
  range.high = std::move(high);
  range.highOpen = highOpen;
  return range;
}

Range whole() {
  return Range();
}

Range nulls() {
  return interval(Key::null(), false, Key::null(), false);
}

Range texts() {
  return interval(Key::ofText(""), false, Key::ofBlob(""), true);
}

Range blobs() {
  return interval(Key::ofBlob(""), false, std::nullopt, false);
}

// The nearest doubles at or below and at or above an integer that no INTEGER holds.
double floorDouble(Number n) {
  double d = n.negative ? -double(n.magnitude) : double(n.magnitude);
  if (query::compareNumbers(n, d) == Order::kLess) {
    d = std::nextafter(d, -kInfinity);
  }
  return d;
}

double ceilDouble(Number n) {
  double d = n.negative ? -double(n.magnitude) : double(n.magnitude);
  if (query::compareNumbers(n, d) == Order::kGreater) {
    d = std::nextafter(d, kInfinity);
  }
  return d;
}

// An integer as the low or high end of a range of numbers: exact where an INTEGER holds it,
// else the nearest double outside it, which the range then holds.
Key lowKey(Number n, bool* open) {
  int64_t exact;
  if (n.toSigned(&exact)) {
    return Key::ofInteger(exact);
  }
  *open = false;
  return Key::ofReal(floorDouble(n));
}

Key highKey(Number n, bool* open) {
  int64_t exact;
  if (n.toSigned(&exact)) {
    return Key::ofInteger(exact);
  }
  *open = false;
  return Key::ofReal(ceilDouble(n));
}

// The blob of an unsigned value above 2^63 - 1, its bytes most significant first (Values.h).
Key bigKey(uint64_t magnitude) {
  std::string bytes;
  for (int shift = 56; shift >= 0; shift -= 8) {
    bytes.push_back(char(magnitude >> shift));
  }
  return Key::ofBlob(bytes);
}

constexpr uint64_t kLowestBig = uint64_t(1) << 63;

void integerRanges(Op op, Number n, std::vector<Range>* out) {
  bool lowOpen = op == Op::kGreater;
  bool highOpen = op == Op::kLess;
  switch (op) {
    case Op::kEqual: {
      bool open = false;
      Key low = lowKey(n, &open);
      Key high = highKey(n, &open);
      out->push_back(interval(low, false, high, false));
      break;
    }
    case Op::kLess:
    case Op::kLessEqual:
      out->push_back(interval(Key::ofReal(-kInfinity), false, highKey(n, &highOpen), highOpen));
      break;
    default:
      out->push_back(interval(lowKey(n, &lowOpen), lowOpen, Key::ofReal(kInfinity), false));
      break;
  }
  // The unsigned values above 2^63 - 1 that the range holds.
  bool big = !n.negative && n.magnitude >= kLowestBig;
  switch (op) {
    case Op::kEqual:
      if (big) {
        out->push_back(interval(bigKey(n.magnitude), false, bigKey(n.magnitude), false));
      }
      break;
    case Op::kGreater:
    case Op::kGreaterEqual: {
      uint64_t start = big ? n.magnitude : kLowestBig;
      if (big && op == Op::kGreater) {
        if (n.magnitude == UINT64_MAX) {
          break;
        }
        ++start;
      }
      out->push_back(interval(bigKey(start), false, bigKey(UINT64_MAX), false));
      break;
    }
    default: {
      if (!big || (op == Op::kLess && n.magnitude == kLowestBig)) {
        break;
      }
      uint64_t end = op == Op::kLess ? n.magnitude - 1 : n.magnitude;
      out->push_back(interval(bigKey(kLowestBig), false, bigKey(end), false));
      break;
    }
  }
}

void decimalRanges(Op op, double d, std::vector<Range>* out) {
  if (std::isnan(d)) {
    return;
  }
  Key key = Key::ofReal(d);
  switch (op) {
    case Op::kEqual:
      out->push_back(interval(key, false, key, false));
      break;
    case Op::kLess:
    case Op::kLessEqual:
      out->push_back(interval(Key::ofReal(-kInfinity), false, key, op == Op::kLess));
      break;
    default:
      out->push_back(interval(key, op == Op::kGreater, Key::ofReal(kInfinity), false));
      break;
  }
  constexpr double kBigLow = 9223372036854775808.0;
  constexpr double kBigHigh = 18446744073709551616.0;
  bool reaches = op == Op::kEqual                            ? d >= kBigLow && d <= kBigHigh
                 : (op == Op::kLess || op == Op::kLessEqual) ? d >= kBigLow
                                                             : d <= kBigHigh;
  if (reaches) {
    out->push_back(interval(bigKey(kLowestBig), false, bigKey(UINT64_MAX), false));
  }
}

// The smallest text after every text that begins with the prefix; empty when there is none.
std::string successor(std::string prefix) {
  while (!prefix.empty() && uint8_t(prefix.back()) == 0xff) {
    prefix.pop_back();
  }
  if (!prefix.empty()) {
    prefix.back() = char(uint8_t(prefix.back()) + 1);
  }
  return prefix;
}

void prefixRanges(const std::string& prefix, std::vector<Range>* out) {
  if (prefix.empty()) {
    out->push_back(texts());
    out->push_back(blobs());
    return;
  }
  std::string after = successor(prefix);
  if (after.empty()) {
    out->push_back(interval(Key::ofText(prefix), false, Key::ofBlob(""), true));
    out->push_back(interval(Key::ofBlob(prefix), false, std::nullopt, false));
    return;
  }
  out->push_back(interval(Key::ofText(prefix), false, Key::ofText(after), true));
  out->push_back(interval(Key::ofBlob(prefix), false, Key::ofBlob(after), true));
}

// A text compared by `==` or an order: the texts, and the bytes that are no text, which compare
// with a text's bytes where no modifier is given.
void stringRanges(Op op, const Bound& bound, const query::Modifiers& modifiers,
                  std::vector<Range>* out) {
  bool withBytes = !modifiers.any();
  if (op == Op::kEqual) {
    if (modifiers.any()) {
      out->push_back(texts());
    } else if (bound.wildcards) {
      const query::Pattern& pattern = bound.pattern;
      prefixRanges(!pattern.empty() && pattern[0].kind == query::Piece::Kind::kText
                       ? pattern[0].text
                       : std::string(),
                   out);
    } else {
      out->push_back(interval(Key::ofText(bound.folded), false, Key::ofText(bound.folded), false));
      out->push_back(interval(Key::ofBlob(bound.bytes), false, Key::ofBlob(bound.bytes), false));
    }
    return;
  }
  Key text = Key::ofText(bound.bytes);
  Key bytes = Key::ofBlob(bound.bytes);
  if (op == Op::kLess || op == Op::kLessEqual) {
    out->push_back(interval(Key::ofText(""), false, text, op == Op::kLess));
    if (withBytes) {
      out->push_back(interval(Key::ofBlob(""), false, bytes, op == Op::kLess));
    }
  } else {
    out->push_back(interval(text, op == Op::kGreater, Key::ofBlob(""), true));
    if (withBytes) {
      out->push_back(interval(bytes, op == Op::kGreater, std::nullopt, false));
    }
  }
}

// The ranges that hold every value that compares so with the bound; false where every value
// may (bytes compare with any value's bytes).
bool boundRanges(Op op, const Bound& bound, const query::Modifiers& modifiers,
                 std::vector<Range>* out) {
  switch (bound.kind) {
    case Literal::Kind::kInteger:
    case Literal::Kind::kBool:
    case Literal::Kind::kTime:
      integerRanges(op, bound.number, out);
      return true;
    case Literal::Kind::kDecimal:
      decimalRanges(op, bound.real, out);
      return true;
    case Literal::Kind::kString:
      stringRanges(op, bound, modifiers, out);
      return true;
    default:
      return false;
  }
}

int compareLows(const Range& a, const Range& b) {
  if (!a.low || !b.low) {
    return a.low ? 1 : b.low ? -1 : 0;
  }
  int compared = compareKeys(*a.low, *b.low);
  if (compared != 0) {
    return compared;
  }
  return a.lowOpen == b.lowOpen ? 0 : a.lowOpen ? 1 : -1;
}

int compareHighs(const Range& a, const Range& b) {
  if (!a.high || !b.high) {
    return a.high ? -1 : b.high ? 1 : 0;
  }
  int compared = compareKeys(*a.high, *b.high);
  if (compared != 0) {
    return compared;
  }
  return a.highOpen == b.highOpen ? 0 : a.highOpen ? -1 : 1;
}

// Whether the range holds no value.
bool isEmpty(const Range& range) {
  if (!range.low || !range.high) {
    return false;
  }
  int compared = compareKeys(*range.low, *range.high);
  return compared > 0 || (compared == 0 && (range.lowOpen || range.highOpen));
}

std::vector<Range> intersect(const std::vector<Range>& a, const std::vector<Range>& b) {
  std::vector<Range> out;
  for (const Range& x : a) {
    for (const Range& y : b) {
      Range both = compareLows(x, y) >= 0 ? x : y;
      const Range& high = compareHighs(x, y) <= 0 ? x : y;
      both.high = high.high;
      both.highOpen = high.highOpen;
      if (!isEmpty(both)) {
        out.push_back(std::move(both));
      }
    }
  }
  return out;
}

// Sorted, overlapping ranges joined, and a range that holds NULL and more split in two, so that
// no row comes from two ranges and each is one scan of the index.
std::vector<Range> normalised(std::vector<Range> ranges) {
  std::sort(ranges.begin(), ranges.end(),
            [](const Range& a, const Range& b) { return compareLows(a, b) < 0; });
  std::vector<Range> merged;
  for (Range& range : ranges) {
    if (isEmpty(range)) {
      continue;
    }
    if (!merged.empty()) {
      Range& last = merged.back();
      bool touches = !last.high || !range.low;
      if (!touches) {
        int compared = compareKeys(*range.low, *last.high);
        touches = compared < 0 || (compared == 0 && !(range.lowOpen && last.highOpen));
      }
      if (touches) {
        if (compareHighs(range, last) > 0) {
          last.high = range.high;
          last.highOpen = range.highOpen;
        }
        continue;
      }
    }
    merged.push_back(std::move(range));
  }
  std::vector<Range> out;
  for (Range& range : merged) {
    bool onlyNull = range.high && range.high->kind == Column::Kind::kNull;
    if (range.holdsNull() && !onlyNull) {
      out.push_back(nulls());
      range.low = Key::null();
      range.lowOpen = true;
    }
    out.push_back(std::move(range));
  }
  return out;
}

size_t characters(std::string_view text) {
  size_t count = 0;
  while (!text.empty()) {
    text.remove_prefix(codec::characterLength(text));
    ++count;
  }
  return count;
}

}  // namespace

std::string trigramMatch(std::string_view folded, size_t most) {
  // No text holds a NUL byte, and FTS5 reads no query past one.
  if (!codec::isUtf8(folded) || folded.find('\0') != std::string_view::npos ||
      characters(folded) < 3 || most == 0) {
    return std::string();
  }
  std::vector<std::string> seen;
  std::string_view rest = folded;
  while (characters(rest) >= 3) {
    size_t first = codec::characterLength(rest);
    size_t second = codec::characterLength(rest.substr(first));
    size_t third = codec::characterLength(rest.substr(first + second));
    std::string trigram(rest.substr(0, first + second + third));
    rest.remove_prefix(first);
    if (std::find(seen.begin(), seen.end(), trigram) != seen.end()) {
      continue;
    }
    seen.push_back(trigram);
  }
  // Of more, the first, the last and those evenly between them.
  std::vector<size_t> chosen;
  if (seen.size() <= most) {
    for (size_t i = 0; i < seen.size(); ++i) {
      chosen.push_back(i);
    }
  } else if (most == 1) {
    chosen.push_back(0);
  } else {
    for (size_t i = 0; i < most; ++i) {
      chosen.push_back((i * (seen.size() - 1) + (most - 1) / 2) / (most - 1));
    }
  }
  std::string match;
  for (size_t i : chosen) {
    if (!match.empty()) {
      match.push_back(' ');
    }
    match.push_back('"');
    for (char c : seen[i]) {
      if (c == '"') {
        match.push_back('"');
      }
      match.push_back(c);
    }
    match.push_back('"');
  }
  return match;
}

const NameStats& Planner::statsOf(int64_t name) {
  auto found = fStats.find(name);
  if (found != fStats.end()) {
    return found->second;
  }
  NameStats& stats = fStats[name];
  int code = readStats(*fContext.db, name, &stats);
  if (code != SQLITE_OK && fCode == SQLITE_OK) {
    fCode = code;
    fMessage = fContext.db->message();
  }
  return stats;
}

double Planner::estimate(Source* source) {
  switch (source->kind) {
    case Source::Kind::kRange:
      return estimateRows(statsOf(source->range.name), source->range);
    case Source::Kind::kTrigrams: {
      // The texts that the trigram table finds, kept where they are few, so that the search
      // does not ask the table again. A term is estimated as a driver and as a filter: the
      // table is asked once.
      auto known = fProbes.find({source->name, source->match});
      if (known == fProbes.end()) {
        known = fProbes.emplace(std::make_pair(source->name, source->match), probe(*source)).first;
      }
      const Probe& found = known->second;
      if (found.listed) {
        source->files = found.files;
        source->listed = true;
        return double(source->files.size());
      }
      return std::max(double(found.found), statsOf(source->name).rows / 10.0);
    }
    default:
      return 1;
  }
}

Planner::Probe Planner::probe(const Source& source) {
  Probe found;
  Statement probe;
  int code = probe.prepare(*fContext.db, "SELECT rowid FROM texts WHERE texts MATCH ?1");
  if (code == SQLITE_OK) {
    probe.bindText(1, source.match);
  }
  int64_t mask = (int64_t(1) << kNameBits) - 1;
  while (code == SQLITE_OK && (code = probe.step()) == SQLITE_ROW) {
    int64_t row = probe.integer(0);
    ++found.found;
    if ((row & mask) == source.name) {
      found.files.push_back(row >> kNameBits);
    }
    code = found.found < kTrigramProbe ? SQLITE_OK : SQLITE_DONE;
  }
  if (code != SQLITE_DONE) {
    if (fCode == SQLITE_OK) {
      fCode = code;
      fMessage = fContext.db->message();
    }
    found.files.clear();
    found.found = 0;
    return found;
  }
  found.listed = found.found < kTrigramProbe;
  if (!found.listed) {
    found.files.clear();
  }
  return found;
}

void Planner::addSources(const query::PlanTest& test, int64_t name, Driver* driver) {
  std::vector<Range> ranges;
  bool any = false;
  if (test.reading != query::Reading::kValue) {
    any = true;
  } else {
    switch (test.op) {
      case Op::kEqual:
      case Op::kLess:
      case Op::kLessEqual:
      case Op::kGreater:
      case Op::kGreaterEqual:
        any = !boundRanges(test.op, test.values[0], test.modifiers, &ranges);
        break;
      case Op::kIn:
        for (const Bound& bound : test.values) {
          any = any || !boundRanges(Op::kEqual, bound, test.modifiers, &ranges);
        }
        break;
      case Op::kInRange: {
        std::vector<Range> low;
        std::vector<Range> high;
        any = !boundRanges(Op::kGreaterEqual, test.values[0], test.modifiers, &low) ||
              !boundRanges(Op::kLessEqual, test.values[1], test.modifiers, &high);
        ranges = intersect(low, high);
        break;
      }
      case Op::kContains: {
        const Bound& bound = test.values[0];
        std::string match = test.modifiers.strip || test.modifiers.words
                                ? std::string()
                                : trigramMatch(bound.folded, kTrigramsAsked);
        const Name* known = fContext.names->byId(name);
        if (!match.empty() && fContext.searchTrigrams && name < (int64_t(1) << 20) &&
            known != nullptr && fContext.trigrams->matches(known->kernel)) {
          Source found;
          found.kind = Source::Kind::kTrigrams;
          found.name = name;
          found.match = std::move(match);
          driver->sources.push_back(std::move(found));
          Source unsearched;
          unsearched.kind = Source::Kind::kUnsearched;
          unsearched.name = name;
          driver->sources.push_back(std::move(unsearched));
        } else {
          ranges.push_back(texts());
        }
        break;
      }
      case Op::kMatches:
      case Op::kHas:
        ranges.push_back(texts());
        break;
      default:
        any = true;
        break;
    }
  }
  if (any) {
    ranges = {whole()};
  } else {
    // A value of more than 4 KiB is kept as NULL, whatever it holds.
    ranges.push_back(nulls());
  }
  for (Range& range : normalised(std::move(ranges))) {
    Source source;
    source.range = std::move(range);
    source.range.name = name;
    driver->sources.push_back(std::move(source));
  }
}

bool Planner::testDriver(const query::PlanData& plan, const query::PlanTest& test, Driver* driver) {
  const Names& names = *fContext.names;
  if (test.subject == query::Subject::Kind::kFact) {
    return false;
  }
  if (test.subject == query::Subject::Kind::kName) {
    // A name that no value of the index has matches no file.
    int64_t name = names.find(test.shown, plan.names[test.name].kernel);
    if (name != 0) {
      addSources(test, name, driver);
    }
    return true;
  }
  size_t matched = 0;
  for (const Name& name : names.all()) {
    if (query::matches(test.glob, name.shown)) {
      addSources(test, name.id, driver);
      ++matched;
    }
  }
  driver->repeats = driver->repeats || matched > 1;
  return true;
}

bool Planner::estimated(const query::PlanData& plan, const query::PlanTest& test, Driver* driver) {
  if (!testDriver(plan, test, driver)) {
    return false;
  }
  driver->estimate = 0;
  for (Source& source : driver->sources) {
    driver->estimate += estimate(&source);
  }
  return true;
}

bool Planner::driverOf(const query::PlanData& plan, size_t index, Driver* driver) {
  const query::PlanNode& node = plan.nodes[index];
  switch (node.kind) {
    case query::Node::Kind::kFalse:
      return true;
    case query::Node::Kind::kTest:
      return estimated(plan, plan.tests[node.test], driver);
    case query::Node::Kind::kAnd: {
      bool found = false;
      Driver best;
      for (size_t child : node.children) {
        Driver each;
        if (driverOf(plan, child, &each) && (!found || each.estimate < best.estimate)) {
          best = std::move(each);
          found = true;
        }
      }
      if (found) {
        *driver = std::move(best);
      }
      return found;
    }
    case query::Node::Kind::kOr: {
      Driver all;
      for (size_t child : node.children) {
        Driver each;
        if (!driverOf(plan, child, &each)) {
          return false;
        }
        for (Source& source : each.sources) {
          all.sources.push_back(std::move(source));
        }
        all.estimate += each.estimate;
      }
      all.repeats = true;
      *driver = std::move(all);
      driver->shown = node.shown;
      return true;
    }
    default:
      return false;
  }
}

bool Planner::filterOf(const query::PlanData& plan, size_t term, Filter* filter) {
  const query::PlanNode& node = plan.nodes[term];
  if (node.kind != query::Node::Kind::kTest) {
    return false;
  }
  const query::PlanTest& test = plan.tests[node.test];
  if (test.subject != query::Subject::Kind::kName) {
    return false;
  }
  Driver ranges;
  if (!estimated(plan, test, &ranges)) {
    return false;
  }
  filter->name = fContext.names->find(test.shown, plan.names[test.name].kernel);
  filter->estimate = ranges.estimate;
  for (Source& source : ranges.sources) {
    if (source.kind != Source::Kind::kRange) {
      // The texts that trigrams find are no ranges: any value of the name will do.
      filter->ranges.clear();
      return true;
    }
    if (!source.range.low && !source.range.high) {
      filter->ranges.clear();
      return true;
    }
    filter->ranges.push_back(std::move(source.range));
  }
  return true;
}

int Planner::plan(const query::PlanData& plan, std::vector<Driver>* drivers, size_t* chosen) {
  drivers->clear();
  fCode = SQLITE_OK;
  const query::PlanNode& root = plan.nodes[plan.root];
  std::vector<size_t> terms;
  if (root.kind == query::Node::Kind::kAnd) {
    terms = root.children;
  } else {
    terms.push_back(plan.root);
  }
  std::vector<std::pair<size_t, Filter>> filters;
  for (size_t term : terms) {
    Filter filter;
    if (terms.size() > 1 && filterOf(plan, term, &filter)) {
      filters.emplace_back(term, std::move(filter));
    }
  }
  std::sort(filters.begin(), filters.end(),
            [](const auto& a, const auto& b) { return a.second.estimate < b.second.estimate; });
  for (size_t term : terms) {
    Driver driver;
    if (!driverOf(plan, term, &driver)) {
      continue;
    }
    if (driver.shown.empty()) {
      driver.shown = plan.nodes[term].shown;
    }
    for (const auto& [other, filter] : filters) {
      if (other != term && driver.filters.size() < kMostFilters) {
        driver.filters.push_back(filter);
      }
    }
    drivers->push_back(std::move(driver));
  }
  Driver everything;
  everything.everything = true;
  everything.estimate = fContext.files;
  everything.shown = "every file";
  drivers->push_back(std::move(everything));
  *chosen = drivers->size() - 1;
  double cheapest = fContext.files * kEverythingCost;
  for (size_t i = 0; i + 1 < drivers->size(); ++i) {
    if ((*drivers)[i].estimate < cheapest) {
      cheapest = (*drivers)[i].estimate;
      *chosen = i;
    }
  }
  return fCode;
}

}  // namespace sorv::index
