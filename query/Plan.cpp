/*
 * Turns a query tree into the flat data that evaluation works from. The Plan constructor
 * normalises the tree, sorts its terms with putInOrder, and has Builder copy it into arrays of
 * nodes, tests and names that refer to each other by index. Walks over those arrays then collect
 * the names read and estimate the reads for a file that lacks them all, which decides whether
 * names are listed first. After that the data is constant, and the other methods of Plan only read
 * from it.
 */
#include "query/Plan.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <set>

#include "codec/TimeText.h"
#include "codec/Utf8.h"
#include "query/PlanData.h"
#include "query/Unicode.h"

namespace sorv::query {
namespace {

// A name pattern costs as much as this many reads one by one: the list, and the values of the
// names that match.
constexpr size_t kGlobCost = 8;

bool readsAttributes(const Node& node) {
  if (node.kind == Node::Kind::kTest) {
    return node.test.subject.kind != Subject::Kind::kFact;
  }
  for (const Node& child : node.children) {
    if (readsAttributes(child)) {
      return true;
    }
  }
  return false;
}

// Gathers the distinct names under a node, as the query wrote them, and whether any name pattern
// occurs. Both results are only added to, so the caller starts with an empty set and false.
void collectNames(const Node& node, std::set<std::string>* names, bool* glob) {
  if (node.kind == Node::Kind::kTest) {
    if (node.test.subject.kind == Subject::Kind::kName) {
      names->insert(node.test.subject.name);
    } else if (node.test.subject.kind == Subject::Kind::kGlob) {
      *glob = true;
    }
  }
  for (const Node& child : node.children) {
    collectNames(child, names, glob);
  }
}

// The number of attribute reads a subtree may take. A name used twice counts once, and name
// patterns add their cost once however many there are: a == 1 || b == 2 || a == 3 costs 2, and one
// more term with a pattern makes it 10.
size_t costOf(const Node& node) {
  std::set<std::string> names;
  bool glob = false;
  collectNames(node, &names, &glob);
  return names.size() + (glob ? kGlobCost : 0);
}

// How likely a term of a conjunction is to be false, most likely first: an equality rarely
// holds, a bare name mostly does where it is read at all.
int selectivityRank(const Node& node) {
  if (node.kind != Node::Kind::kTest) {
    return 2;
  }
  switch (node.test.op) {
    case Op::kEqual:
    case Op::kIn:
    case Op::kHas:
      return 0;
    case Op::kNotEqual:
      return 2;
    case Op::kExists:
      return 3;
    // Orderings, ranges, text searches and regular expressions fall in the middle, but a test of
    // an attribute's type ranks with the equalities.
    default:
      return node.test.reading == Reading::kType ? 0 : 1;
  }
}

// Puts each list's terms in the order first tried: those that read no attribute first, then the
// cheaper, then in a conjunction the more selective; otherwise as written. In place, a level per
// call, so that each level of nesting takes little of the stack.
void putInOrder(Node* node) {
  for (Node& child : node->children) {
    putInOrder(&child);
  }
  if (node->kind != Node::Kind::kAnd && node->kind != Node::Kind::kOr) {
    return;
  }
  // The sort works on these small keys, computed once for each child, and index says where the
  // child stood.
  struct Key {
    bool reads;
    size_t cost;
    int rank;
    size_t index;
  };
  std::vector<Key> keys;
  for (size_t i = 0; i < node->children.size(); ++i) {
    const Node& child = node->children[i];
    bool reads = readsAttributes(child);
    keys.push_back({reads, reads ? costOf(child) : 0,
                    node->kind == Node::Kind::kAnd ? selectivityRank(child) : 0, i});
  }
  // For a != 1 && b == 2 && @size > 0, the file test comes first, as it reads no attribute. The
  // other two cost 1 each, so rank decides: b with 0 goes before a with 2. Full ties keep the
  // written order, since the sort is stable.
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.reads != b.reads) {
      return !a.reads;
    }
    if (a.cost != b.cost) {
      return a.cost < b.cost;
    }
    return a.rank < b.rank;
  });
  // The keys name each old position exactly once, so no child is moved from twice.
  std::vector<Node> children;
  for (const Key& key : keys) {
    children.push_back(std::move(node->children[key.index]));
  }
  node->children = std::move(children);
}

// Folds only the text between wildcards, piece by piece, so that a wildcard keeps its meaning and
// its place.
void foldPattern(const Pattern& pattern, const Modifiers& modifiers, Pattern* folded) {
  folded->clear();
  for (const Piece& piece : pattern) {
    if (piece.kind != Piece::Kind::kText) {
      folded->push_back(piece);
      continue;
    }
    std::string text;
    appendFolded(&text, piece.text, modifiers.fold, modifiers.strip);
    appendText(folded, text);
  }
}

// Fills the arrays of a PlanData from an ordered tree. It keeps a reference to the clock and a
// plain pointer to the data, so both must outlive it.
class Builder {
 public:
  Builder(const Clock& clock, PlanData* data) : fClock(clock), fData(data) {}

  // Builds the nodes from a stack of its own rather than by recursion, as each node's test
  // takes much room while it is built.
  size_t build(const Node& root) {
    struct Pending {
      const Node* node;
      size_t parent;
    };
    constexpr size_t kNoParent = SIZE_MAX;
    std::vector<Pending> pending{{&root, kNoParent}};
    size_t rootIndex = 0;
    while (!pending.empty()) {
      // Taken by value, because the entry is popped at once and the pushes below may move the
      // vector's storage.
      Pending next = pending.back();
      pending.pop_back();
      // A parent is stored before its children, so its index is known when they come to be linked.
      // For a && (b || c) the list gets 0, a 1, the inner list 2, b 3 and c 4; node 0 then has the
      // children 1 and 2, and node 2 has 3 and 4.
      size_t index = buildNode(*next.node);
      if (next.parent == kNoParent) {
        rootIndex = index;
      } else {
        // The parent is looked up by index each time, since a reference to it would not survive
        // the growth of nodes.
        fData->nodes[next.parent].children.push_back(index);
      }
      // The first child comes off the stack first, and its subtree is done before the next.
      for (size_t i = next.node->children.size(); i-- > 0;) {
        pending.push_back({&next.node->children[i], index});
      }
    }
    return rootIndex;
  }

 private:
  // Stores one node without its children, which build links in later. The tree is already in
  // planned order, so the printed form shows that order too.
  size_t buildNode(const Node& node) {
    PlanNode planned;
    planned.kind = node.kind;
    planned.readsAttributes = readsAttributes(node);
    planned.shown = print(node);
    if (node.kind == Node::Kind::kTest) {
      planned.test = buildTest(node.test);
    }
    fData->nodes.push_back(std::move(planned));
    return fData->nodes.size() - 1;
  }

  size_t buildTest(const Test& test) {
    PlanTest planned;
    planned.subject = test.subject.kind;
    planned.glob = test.subject.glob;
    planned.fact = test.subject.fact;
    planned.reading = test.reading;
    planned.op = test.op;
    planned.modifiers = test.modifiers;
    if (test.subject.kind == Subject::Kind::kName) {
      // The index goes by the kernel name, so two spellings of one extended attribute share an
      // entry, while shown keeps the spelling of this test.
      planned.name = intern(test.subject.kernelName);
      planned.shown = test.subject.name;
    } else if (test.subject.kind == Subject::Kind::kGlob) {
      fData->hasGlob = true;
    } else {
      // One bit for each fact, numbered as in the enum: @size, the fourth in the table in explain,
      // sets bit 3, which is 8.
      fData->facts |= 1u << unsigned(test.subject.fact);
    }
    for (const Literal& literal : test.values) {
      planned.values.push_back(bind(literal, test));
    }
    fData->tests.push_back(std::move(planned));
    return fData->tests.size() - 1;
  }

  // Gives the index of a kernel name in the plan's names, adding it when it is first met. The map
  // makes equal names get equal indexes, which missOf relies on to count a repeated name once.
  size_t intern(const std::string& kernelName) {
    auto found = fNames.find(kernelName);
    if (found != fNames.end()) {
      return found->second;
    }
    fData->names.push_back({kernelName});
    fNames.emplace(kernelName, fData->names.size() - 1);
    return fData->names.size() - 1;
  }

  // Prepares a literal for comparison: times become plain seconds, and strings get the folded,
  // pattern, word or regex form that the test's operator calls for.
  Bound bind(const Literal& literal, const Test& test) {
    Bound bound;
    bound.kind = literal.kind;
    // For a type code literal the type is the value itself, not a cast around it, so it goes into
    // code and typed stays 0.
    bound.typed = literal.kind == Literal::Kind::kTypeCode ? 0 : literal.type;
    bound.number = literal.integer;
    bound.real = literal.decimal;
    bound.bytes = literal.bytes;
    bound.code = literal.type;
    bound.fileType = literal.fileType;
    // Replaces the number copied above by base plus offset: with now at 1000000, now-1d gives
    // 1000000 - 86400 = 913600.
    if (literal.kind == Literal::Kind::kTime) {
      int64_t base = literal.base == Literal::TimeBase::kNow     ? fClock.now
                     : literal.base == Literal::TimeBase::kToday ? fClock.today
                                                                 : literal.dateSeconds;
      // A base of 64 bits and an offset of at most 2^63 - 1 always add up within Number.
      addNumbers(Number::ofSigned(base), literal.offset, &bound.number);
    }
    if (literal.kind != Literal::Kind::kString) {
      return bound;
    }
    const Modifiers& modifiers = test.modifiers;
    // Checked before the operator, because an expression is kept as written: neither fold nor
    // strip changes its text here. The bound value holds only its index in regexes.
    if (literal.regex) {
      fData->regexes.push_back(literal.bytes);
      bound.regex = int(fData->regexes.size() - 1);
    } else if (test.op == Op::kContains) {
      // Containment folds case whether or not the modifier asks for it; only stripping depends on
      // the modifiers.
      appendFolded(&bound.folded, literal.bytes, true, modifiers.strip);
      if (modifiers.words) {
        // Wrapped as one text piece, so that a star in the literal stays a plain character when
        // the words are cut.
        Pattern text;
        appendText(&text, bound.folded);
        bound.words = patternWords(text);
      }
    } else if (test.op == Op::kEqual || test.op == Op::kNotEqual || test.op == Op::kIn) {
      // A plain literal becomes a pattern of a single text piece, so that both sorts of literal
      // take the same path from here.
      Pattern written = literal.pattern;
      if (!literal.isPattern) {
        written.clear();
        appendText(&written, literal.bytes);
      }
      bound.wildcards = hasWildcards(written);
      foldPattern(written, modifiers, &bound.pattern);
      appendFolded(&bound.folded, literal.bytes, modifiers.fold, modifiers.strip);
      if (modifiers.words) {
        // Cut from the folded pattern, so the words carry the same folding as the whole.
        bound.words = patternWords(bound.pattern);
      }
    }
    return bound;
  }

  const Clock& fClock;
  PlanData* fData;
  std::map<std::string, size_t> fNames;
};

// What evaluating a node finds on a file that has none of the attributes: false, true, or
// unknown where a file test decides; the names it reads meanwhile go into read, the worst case
// of the file tests taken.
enum class Miss : unsigned char { kFalse, kTrue, kUnknown };

Miss missOf(const PlanData& data, size_t index, std::set<size_t>* read) {
  const PlanNode& node = data.nodes[index];
  switch (node.kind) {
    case Node::Kind::kTrue:
      return Miss::kTrue;
    case Node::Kind::kFalse:
      return Miss::kFalse;
    case Node::Kind::kTest: {
      const PlanTest& test = data.tests[node.test];
      if (test.subject == Subject::Kind::kFact) {
        return Miss::kUnknown;
      }
      // A name pattern matches nothing on such a file, so it is false like a missing name, but it
      // adds no name to read.
      if (test.subject == Subject::Kind::kName) {
        read->insert(test.name);
      }
      return Miss::kFalse;
    }
    case Node::Kind::kNot: {
      Miss child = missOf(data, node.children[0], read);
      return child == Miss::kUnknown ? child : child == Miss::kTrue ? Miss::kFalse : Miss::kTrue;
    }
    default: {
      // The value of one child that settles the whole list: false for a conjunction, true for a
      // disjunction.
      Miss decides = node.kind == Node::Kind::kAnd ? Miss::kFalse : Miss::kTrue;
      bool unknown = false;
      for (size_t child : node.children) {
        Miss each = missOf(data, child, read);
        // Stops as evaluation would, so the names in later terms are not counted. An unknown child
        // does not stop it: in @size > 0 && a == 1 && b == 2 the walk passes the file test, reads
        // a, finds false and never reaches b, which makes one read.
        if (each == decides) {
          return decides;
        }
        unknown = unknown || each == Miss::kUnknown;
      }
      // No child settled the list, so without an unknown one it has the opposite value: a
      // conjunction is true, a disjunction false.
      return unknown ? Miss::kUnknown : decides == Miss::kFalse ? Miss::kTrue : Miss::kFalse;
    }
  }
}

// Walks the nodes in planned order and keeps the first occurrence of each name. The search is
// linear because the order of names matters to the caller.
void collectKernelNames(const PlanData& data, size_t index, std::vector<std::string>* names) {
  const PlanNode& node = data.nodes[index];
  if (node.kind == Node::Kind::kTest) {
    const PlanTest& test = data.tests[node.test];
    if (test.subject == Subject::Kind::kName) {
      const std::string& kernel = data.names[test.name].kernel;
      if (std::find(names->begin(), names->end(), kernel) == names->end()) {
        names->push_back(kernel);
      }
    }
  }
  for (size_t child : node.children) {
    collectKernelNames(data, child, names);
  }
}

std::string shownForm(std::string_view text) {
  // The buffer has the size of the text, so this relies on the shown form never being longer than
  // the text itself.
  std::string shown(text.size(), '\0');
  shown.resize(codec::writeShownForm(text, shown.data()));
  return shown;
}

bool usesClock(const Node& node) {
  if (node.kind == Node::Kind::kTest) {
    for (const Literal& value : node.test.values) {
      // A time based on a written date is fixed, so it does not make the plan depend on the clock.
      if (value.kind == Literal::Kind::kTime && value.base != Literal::TimeBase::kDate) {
        return true;
      }
    }
  }
  for (const Node& child : node.children) {
    if (usesClock(child)) {
      return true;
    }
  }
  return false;
}

}  // namespace

Clock clockAt(int64_t now) {
  // Today starts out equal to now and stays so if the local day cannot be worked out.
  Clock clock{now, now};
  time_t when = time_t(now);
  struct tm local;
  // The cast back catches a time that does not fit in time_t.
  if (int64_t(when) == now && localtime_r(&when, &local) != nullptr) {
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    // Lets mktime work out whether daylight saving time held at midnight, which may differ from
    // now on the day of a change.
    local.tm_isdst = -1;
    time_t midnight = mktime(&local);
    if (midnight != time_t(-1)) {
      clock.today = int64_t(midnight);
    }
  }
  return clock;
}

// The order of steps matters: the printed query and the clock check come before the sort, so that
// query() shows the normalised order, while the nodes are built after it. The last two walks need
// the finished nodes.
Plan::Plan(const Node& root, const Clock& clock, const PlanOptions& options) {
  auto data = std::make_shared<PlanData>();
  Node planned = normalise(root);
  data->query = print(planned);
  data->usesClock = usesClock(planned);
  putInOrder(&planned);
  Builder builder(clock, data.get());
  data->root = builder.build(planned);
  collectKernelNames(*data, data->root, &data->kernelNames);
  std::set<size_t> read;
  // Only the set of names is wanted here; the result itself is dropped.
  missOf(*data, data->root, &read);
  data->missReads = read.size();
  // A name pattern always needs the list. Otherwise the count decides: with listAt at 3, a == 1 ||
  // b == 2 || c == 3 reads three names on a file that has none and so lists, while the same terms
  // joined by && stop after one. A listAt of 0 turns the count off.
  data->listsNames = data->hasGlob || (options.listAt > 0 && data->missReads >= options.listAt);
  data->clockNow = clock.now;
  data->clockToday = clock.today;
  fData = std::move(data);
}

const std::string& Plan::query() const {
  return fData->query;
}

std::string Plan::order() const {
  return fData->nodes[fData->root].shown;
}

std::optional<bool> Plan::constant() const {
  // Looks at the root alone, so a constant deeper in the tree counts only if normalising has
  // brought it up to the root.
  Node::Kind kind = fData->nodes[fData->root].kind;
  if (kind == Node::Kind::kTrue || kind == Node::Kind::kFalse) {
    return kind == Node::Kind::kTrue;
  }
  return std::nullopt;
}

bool Plan::listsNames() const {
  return fData->listsNames;
}

bool Plan::readsAttributes() const {
  return fData->nodes[fData->root].readsAttributes;
}

bool Plan::needsFact(Fact fact) const {
  return (fData->facts & (1u << unsigned(fact))) != 0;
}

const std::vector<std::string>& Plan::kernelNames() const {
  return fData->kernelNames;
}

std::string Plan::explain() const {
  const PlanData& data = *fData;
  std::string out = "query: " + data.query + "\n";
  out += "order: " + order() + "\n";
  std::optional<bool> always = constant();
  if (always) {
    out += *always ? "reads: nothing: every file matches\n" : "reads: nothing: no file matches\n";
    return out;
  }
  // Indexed by the value of Fact, so the order and the 6 below must follow that enum, as must the
  // like table in Print.cpp.
  static const char* const kFacts[] = {"@name", "@path", "@type", "@size", "@mtime", "@uid"};
  std::string facts;
  for (unsigned fact = 0; fact < 6; ++fact) {
    if ((data.facts & (1u << fact)) != 0) {
      facts += facts.empty() ? "" : ", ";
      facts += kFacts[fact];
    }
  }
  if (!facts.empty()) {
    out += "file tests: " + facts + ", before any attribute\n";
  }
  std::string names;
  for (const std::string& kernel : data.kernelNames) {
    names += names.empty() ? "" : ", ";
    names += shownForm(kernel);
  }
  if (!readsAttributes()) {
    out += "reads: no attribute\n";
  } else if (data.listsNames) {
    // The list of exact names may be empty here, when the query uses only name patterns, and so
    // the separators below depend on it.
    out += "reads: the list of names first, then only the values that the query needs";
    if (!names.empty()) {
      out += ": " + names;
    }
    if (data.hasGlob) {
      out += names.empty() ? ": " : ", and ";
      out += "those of the names that match a pattern";
    }
    out += "\n";
  } else {
    out += "reads: " + names +
           ", one at a time as far as the query needs them; the order adapts to the files "
           "seen\n";
  }
  if (data.usesClock) {
    std::string now;
    std::string today;
    codec::appendIsoTime(&now, data.clockNow);
    codec::appendIsoTime(&today, data.clockToday);
    out += "clock: now is " + now + ", today began at " + today + "\n";
  }
  return out;
}

}  // namespace sorv::query
