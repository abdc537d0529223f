/*
 * Walks a plan's tree of terms for one file at a time and answers match, no match or error. Tests
 * ask for attributes as they are reached; each attribute's Entry remembers the outcome of its
 * read, and the list of names is read at most once per file. Failed reads travel up the tree as a
 * third truth value and become the verdict only if no other term settles it. Each evaluation also
 * feeds statistics by which AND and OR lists reorder their terms. All of this is mutable state
 * without locks, and evaluate() resets the part that belongs to one file.
 */
#include "query/Evaluator.h"

#include <regex.h>

#include <algorithm>
#include <deque>
#include <unordered_map>

#include "codec/AttrNames.h"
#include "platform/Errors.h"
#include "query/Compare.h"
#include "query/PlanData.h"

namespace sorv::query {
namespace {

// A list's terms are reordered after this many evaluations of it, by what they cost and how
// often they decided.
constexpr uint32_t kReorderEvery = 64;

// kError stands for a value left unknown by a failed read.
enum class Tri : unsigned char { kFalse, kTrue, kError };

// One attribute of the current file. It starts as kUnknown, and a read or the list of names moves
// it on. The type, the shown name and the value mean something only in state kFound, because a new
// file resets the state alone and leaves the rest from the file before.
struct Entry {
  enum class State : unsigned char { kUnknown, kMissing, kFound, kError };
  /// NUL-terminated: a name of the plan, or one in the list of names.
  const char* kernelName = nullptr;
  size_t kernelLength = 0;
  State state = State::kUnknown;
  status_t status = B_OK;
  std::string stored;
  std::string shown;
  type_code type = 0;
  std::string_view value;
  /// Where it lies in the order of reads.
  size_t readAt = 0;

  std::string_view kernel() const { return std::string_view(kernelName, kernelLength); }
};

// What one child of a list has done: how often it ran, how often it settled the list, and how many
// reads it caused.
struct ChildStats {
  uint32_t runs = 0;
  uint32_t decided = 0;
  uint64_t cost = 0;
};

}  // namespace

class EvaluatorState {
 public:
  explicit EvaluatorState(const Plan& plan) : fPlan(plan), fData(fPlan.data()) {
    for (const std::string& text : fData.regexes) {
      auto compiled = std::make_unique<regex_t>();
      if (regcomp(compiled.get(), text.c_str(), REG_EXTENDED | REG_NOSUB) != 0) {
        // A null pointer keeps the place of a pattern that does not compile, so that Bound::regex
        // still indexes the right one.
        compiled.reset();
      }
      fRegexes.push_back(std::move(compiled));
    }
    // The size is set once and stays: fListed holds pointers to these entries.
    fNamed.resize(fData.names.size());
    for (size_t i = 0; i < fData.names.size(); ++i) {
      const std::string& kernel = fData.names[i].kernel;
      fNamed[i].kernelName = kernel.c_str();
      fNamed[i].kernelLength = kernel.size();
      // The keys are views of the plan's own strings, which live as long as fPlan does.
      fByKernel.emplace(kernel, i);
    }
    fOrder.resize(fData.nodes.size());
    fStats.resize(fData.nodes.size());
    fRuns.resize(fData.nodes.size());
    for (size_t i = 0; i < fData.nodes.size(); ++i) {
      // Evaluation starts in the plan's order. fStats runs parallel to fOrder: the statistics at a
      // position belong to the child at that position.
      fOrder[i] = fData.nodes[i].children;
      fStats[i].resize(fData.nodes[i].children.size());
    }
  }

  ~EvaluatorState() {
    for (auto& compiled : fRegexes) {
      if (compiled) {
        // regfree() releases what regcomp() allocated inside the regex_t; the unique_ptr frees
        // only the struct itself.
        regfree(compiled.get());
      }
    }
  }

  Outcome evaluate(const FileFacts& facts, AttrSource& source) {
    fFacts = &facts;
    fSource = &source;
    for (Entry& entry : fNamed) {
      // Resetting the state is enough to forget the last file, and the strings of the entries can
      // be reused.
      entry.state = Entry::State::kUnknown;
    }
    fListed.clear();
    // The entries stay in fOthers for reuse; only the first fOtherCount of them belong to the
    // current file.
    fOtherCount = 0;
    fListState = Entry::State::kUnknown;
    fReads = 0;
    fFailure = Outcome();
    ++fCounts.files;
    Tri result = evalNode(fData.root);
    Outcome outcome;
    if (result == Tri::kTrue) {
      ++fCounts.matched;
      outcome.verdict = Verdict::kMatch;
    } else if (result == Tri::kError) {
      ++fCounts.errors;
      // fFailure can also be set when the result is true or false, because another term settled
      // it. It is passed on only here.
      outcome = fFailure;
      outcome.verdict = Verdict::kError;
    }
    return outcome;
  }

  const Counts& counts() const { return fCounts; }

  // Hands out views of names and values held for the last file, so a caller has to copy whatever
  // it needs beyond the next evaluate().
  void readAttributes(std::vector<ReadAttribute>* read) const {
    read->clear();
    std::vector<const Entry*> found;
    for (const Entry& entry : fNamed) {
      if (entry.state == Entry::State::kFound) {
        found.push_back(&entry);
      }
    }
    for (size_t i = 0; i < fOtherCount; ++i) {
      if (fOthers[i].state == Entry::State::kFound) {
        found.push_back(&fOthers[i]);
      }
    }
    // Entries lie in the plan's order or the list's, while reads follow the current order of the
    // terms, so readAt is needed to restore the sequence.
    std::sort(found.begin(), found.end(),
              [](const Entry* a, const Entry* b) { return a->readAt < b->readAt; });
    for (const Entry* entry : found) {
      read->push_back({entry->kernel(), entry->shown, entry->type, entry->value});
    }
  }

 private:
  Tri evalNode(size_t index) {
    const PlanNode& node = fData.nodes[index];
    switch (node.kind) {
      case Node::Kind::kTrue:
        return Tri::kTrue;
      case Node::Kind::kFalse:
        return Tri::kFalse;
      case Node::Kind::kTest:
        return evalTest(fData.tests[node.test]);
      case Node::Kind::kNot: {
        Tri child = evalNode(node.children[0]);
        // The opposite of an unknown value is still unknown, so an error passes through.
        return child == Tri::kError ? child : child == Tri::kTrue ? Tri::kFalse : Tri::kTrue;
      }
      default:
        return evalList(index);
    }
  }

  // A conjunction is false as soon as one term is, whatever the others; a failed read makes it
  // unknown only when no term is false. A disjunction the other way round.
  Tri evalList(size_t index) {
    const PlanNode& node = fData.nodes[index];
    Tri decides = node.kind == Node::Kind::kAnd ? Tri::kFalse : Tri::kTrue;
    bool failed = false;
    std::vector<size_t>& order = fOrder[index];
    std::vector<ChildStats>& stats = fStats[index];
    // The result if no term decides, which also makes an empty AND true and an empty OR false.
    Tri result = decides == Tri::kFalse ? Tri::kTrue : Tri::kFalse;
    for (size_t position = 0; position < order.size(); ++position) {
      // The growth of these counters is the term's cost, nested terms included. An attribute
      // already read costs nothing, so the first term to need it bears the whole price.
      uint64_t before = fCounts.fetches + fCounts.lists;
      Tri each = evalNode(order[position]);
      ChildStats& seen = stats[position];
      ++seen.runs;
      seen.cost += fCounts.fetches + fCounts.lists - before;
      // Terms after the deciding one do not run, and their statistics stay as they are.
      if (each == decides) {
        ++seen.decided;
        result = decides;
        break;
      }
      failed = failed || each == Tri::kError;
    }
    // For an AND, an error followed by false gives false, but an error followed by true gives an
    // error, because the failed term could have been false.
    if (result != decides && failed) {
      result = Tri::kError;
    }
    // Reordering waits until the loop is over, since it swaps the very vectors that the loop
    // walks.
    if (++fRuns[index] % kReorderEvery == 0) {
      reorder(index);
    }
    return result;
  }

  // Puts the terms that read attributes in the order of least expected reads per decision,
  // behind those that read none.
  void reorder(size_t index) {
    std::vector<size_t>& order = fOrder[index];
    std::vector<ChildStats>& stats = fStats[index];
    std::vector<size_t> positions(order.size());
    for (size_t i = 0; i < positions.size(); ++i) {
      positions[i] = i;
    }
    // Expected reads per decision, lower being better. With 64 runs, 64 reads and 32 decisions the
    // cost is 65/65 = 1 and the chance to decide 33/66 = 0.5, so the score is 2. With no decisions
    // the chance is 1/66 and the score 66. The added constants keep both divisions away from zero
    // and give a term that never ran a score of 2.
    auto score = [&](size_t position) {
      const ChildStats& seen = stats[position];
      double cost = (double(seen.cost) + 1) / (double(seen.runs) + 1);
      double decides = (double(seen.decided) + 1) / (double(seen.runs) + 2);
      return cost / decides;
    };
    // The stable sort leaves ties alone, so terms that read nothing keep their order among
    // themselves.
    std::stable_sort(positions.begin(), positions.end(), [&](size_t a, size_t b) {
      bool readsA = fData.nodes[order[a]].readsAttributes;
      bool readsB = fData.nodes[order[b]].readsAttributes;
      if (readsA != readsB) {
        return !readsA;
      }
      return readsA && score(a) < score(b);
    });
    std::vector<size_t> newOrder;
    std::vector<ChildStats> newStats;
    // Order and statistics move together, or a child would be judged by another's record.
    for (size_t position : positions) {
      newOrder.push_back(order[position]);
      ChildStats kept = stats[position];
      // What was seen long ago counts for less.
      kept.runs /= 2;
      kept.decided /= 2;
      kept.cost /= 2;
      newStats.push_back(kept);
    }
    order.swap(newOrder);
    stats.swap(newStats);
  }

  void fail(status_t status, std::string_view name) {
    // The first failure of a file is kept and later ones are dropped; B_OK means none yet. The
    // name is copied because evalGlob() passes a view of fRawName, which it overwrites for the
    // next attribute.
    if (fFailure.status == B_OK) {
      fFailure.status = status;
      fFailure.name.assign(name);
    }
  }

  // Reads one attribute and settles its state. An attribute that is not there is an ordinary
  // outcome, kMissing, and any other failure is kError. Callers call this only in state kUnknown,
  // which is what keeps an attribute from being read twice.
  void fetch(Entry* entry) {
    ++fCounts.fetches;
    status_t status = fSource->fetch(entry->kernelName, &entry->stored);
    entry->readAt = fReads++;
    if (status == B_ENTRY_NOT_FOUND) {
      entry->state = Entry::State::kMissing;
    } else if (status != B_OK) {
      entry->state = Entry::State::kError;
      entry->status = status;
    } else {
      entry->state = Entry::State::kFound;
      entry->type = codec::decode(entry->kernel(), entry->stored, &entry->shown, &entry->value);
    }
  }

  // Reads the file's attribute names once and fills fListed from them. A failure is remembered as
  // well, so later tests report it without trying again.
  void list() {
    if (fListState != Entry::State::kUnknown) {
      return;
    }
    ++fCounts.lists;
    fListStatus = fSource->listNames(&fNameList);
    if (fListStatus != B_OK) {
      fListState = Entry::State::kError;
      return;
    }
    fListState = Entry::State::kFound;
    // Every name must end in a NUL for the search below to find its end. The NUL is added before
    // any pointer into the buffer is taken, since growing could move it.
    if (!fNameList.empty() && fNameList.back() != '\0') {
      fNameList.push_back('\0');
    }
    std::vector<bool>& listed = fListedNamed;
    listed.assign(fNamed.size(), false);
    for (size_t at = 0; at < fNameList.size();) {
      size_t end = fNameList.find('\0', at);
      std::string_view name(fNameList.data() + at, end - at);
      at = end + 1;
      if (name.empty()) {
        continue;
      }
      auto known = fByKernel.find(name);
      if (known != fByKernel.end()) {
        // A name that comes twice is entered once, so that its attribute is not tested twice.
        if (!listed[known->second]) {
          listed[known->second] = true;
          fListed.push_back(&fNamed[known->second]);
        }
        continue;
      }
      // The deque grows only when this file has more unnamed attributes than any file before it.
      if (fOtherCount == fOthers.size()) {
        fOthers.emplace_back();
      }
      Entry& other = fOthers[fOtherCount++];
      // Points into fNameList, where the separator serves as the terminator. It holds until the
      // next listing.
      other.kernelName = name.data();
      other.kernelLength = name.size();
      other.state = Entry::State::kUnknown;
      fListed.push_back(&other);
    }
    // A name the list does not hold is not there: it costs no read.
    for (size_t i = 0; i < fNamed.size(); ++i) {
      // An entry that was read before the listing keeps what its read found.
      if (!listed[i] && fNamed[i].state == Entry::State::kUnknown) {
        fNamed[i].state = Entry::State::kMissing;
      }
    }
  }

  // Tests one file fact, the attributes matching a glob, or one named attribute. A missing
  // attribute makes the test false whatever its operator, `!=` included, so a negated test on it
  // is true.
  Tri evalTest(const PlanTest& test) {
    if (test.subject == Subject::Kind::kFact) {
      return evalFact(test) ? Tri::kTrue : Tri::kFalse;
    }
    if (test.subject == Subject::Kind::kGlob) {
      return evalGlob(test);
    }
    Entry& entry = fNamed[test.name];
    // When the plan needs the list anyway, reading it first marks absent names as missing and
    // saves their reads.
    if (fData.listsNames) {
      list();
      if (fListState == Entry::State::kError) {
        fail(fListStatus, {});
        return Tri::kError;
      }
    }
    if (entry.state == Entry::State::kUnknown) {
      fetch(&entry);
    }
    if (entry.state == Entry::State::kError) {
      fail(entry.status, test.shown);
      return Tri::kError;
    }
    // A name stands for the attribute only in the form it asks for: a typed name for a value
    // of at least a type code, a kernel name of user.beos. for a shorter one.
    if (entry.state != Entry::State::kFound || entry.shown != test.shown) {
      return Tri::kFalse;
    }
    return evalOn(test, entry.type, entry.value) ? Tri::kTrue : Tri::kFalse;
  }

  // True as soon as one attribute that matches the glob passes the test. A failed read counts only
  // if none does.
  Tri evalGlob(const PlanTest& test) {
    list();
    if (fListState == Entry::State::kError) {
      fail(fListStatus, {});
      return Tri::kError;
    }
    bool failed = false;
    bool exists = test.op == Op::kExists && test.reading == Reading::kValue;
    for (Entry* entry : fListed) {
      if (entry->state == Entry::State::kMissing) {
        continue;
      }
      if (entry->state != Entry::State::kFound) {
        // The name under which the attribute is shown is known from its kernel name alone,
        // but for user.beos. names, whose value tells whether they are typed.
        std::string_view kernel = entry->kernel();
        std::string_view typedName = codec::typedNameOf(kernel);
        codec::rawShownName(kernel, &fRawName);
        bool asRaw = matches(test.glob, fRawName);
        bool asTyped = !typedName.empty() && matches(test.glob, typedName);
        // Neither form of the name matches, so the value cannot matter and no read is spent on it.
        if (!asRaw && !asTyped) {
          continue;
        }
        // Existence needs no read when the name can take only one form, or when both forms match:
        // the list has already shown that the attribute is there.
        if (exists && (typedName.empty() || (asRaw && asTyped))) {
          return Tri::kTrue;
        }
        if (entry->state == Entry::State::kUnknown) {
          fetch(entry);
        }
        if (entry->state == Entry::State::kError) {
          fail(entry->status, typedName.empty() ? std::string_view(fRawName) : typedName);
          failed = true;
          // Goes on after a failure, because a later attribute may still make the test true.
          continue;
        }
      }
      // Now the shown name is certain and is matched again, as perhaps only the other form matched
      // above. An attribute that the read did not find is passed over as well.
      if (entry->state != Entry::State::kFound || !matches(test.glob, entry->shown)) {
        continue;
      }
      if (evalOn(test, entry->type, entry->value)) {
        return Tri::kTrue;
      }
    }
    return failed ? Tri::kError : Tri::kFalse;
  }

  // Turns the three outcomes into two and counts each incomparable pair on the way.
  bool counted(Truth truth) {
    if (truth == Truth::kIncomparable) {
      ++fCounts.incomparable;
    }
    return truth == Truth::kTrue;
  }

  bool evalOn(const PlanTest& test, type_code type, std::string_view bytes) {
    if (test.reading == Reading::kSize) {
      Number size = Number::ofUnsigned(bytes.size());
      return numberTest(test,
                        [&](const Bound& bound) { return compareNumbers(size, bound.number); });
    }
    if (test.reading == Reading::kType) {
      bool equal = false;
      for (const Bound& bound : test.values) {
        equal = equal || bound.code == type;
      }
      // `!=` against several types holds only if the type is none of them.
      return test.op == Op::kNotEqual ? !equal : equal;
    }
    StoredValue value = readStored(type, bytes);
    return evalValue(test, type, value);
  }

  bool evalValue(const PlanTest& test, type_code type, const StoredValue& value) {
    const std::vector<Bound>& values = test.values;
    switch (test.op) {
      case Op::kExists:
        return true;
      case Op::kIn:
        for (const Bound& bound : values) {
          // A pair that cannot be compared is counted and the search goes on, so a list of mixed
          // literals can still match.
          if (counted(comparePair(type, value, Op::kEqual, test.modifiers, bound, &fScratch))) {
            return true;
          }
        }
        return false;
      case Op::kInRange:
        // Both ends belong to the range. If the lower bound fails or cannot be compared, the upper
        // one is not tried, so a text against a numeric range is counted once.
        return counted(comparePair(type, value, Op::kGreaterEqual, test.modifiers, values[0],
                                   &fScratch)) &&
               counted(
                   comparePair(type, value, Op::kLessEqual, test.modifiers, values[1], &fScratch));
      case Op::kContains:
      case Op::kMatches:
      case Op::kHas:
        if (value.kind != StoredValue::Kind::kText) {
          return counted(Truth::kIncomparable);
        }
        if (test.op == Op::kContains) {
          return containsBound(value.text, test.modifiers, values[0], &fScratch);
        }
        if (test.op == Op::kHas) {
          return hasItem(value.text, values[0].bytes);
        }
        return regexMatches(values[0].regex, value.text);
      default:
        return counted(comparePair(type, value, test.op, test.modifiers, values[0], &fScratch));
    }
  }

  bool regexMatches(int index, std::string_view text) {
    const std::unique_ptr<regex_t>& compiled = fRegexes[size_t(index)];
    if (!compiled) {
      return false;
    }
    // regexec() needs a terminated string and a view promises none, so the text is copied into the
    // scratch.
    fScratch.folded.assign(text);
    return regexec(compiled.get(), fScratch.folded.c_str(), 0, nullptr, 0) == 0;
  }

  // Applies the operator to an order that the caller's function yields for each literal. Sizes,
  // owners and times share it, since they are always numbers and need no reading by type.
  template <typename Compare>
  bool numberTest(const PlanTest& test, Compare compare) {
    switch (test.op) {
      case Op::kIn:
        for (const Bound& bound : test.values) {
          if (compare(bound) == Order::kEqual) {
            return true;
          }
        }
        return false;
      case Op::kInRange:
        return holds(Op::kGreaterEqual, compare(test.values[0])) &&
               holds(Op::kLessEqual, compare(test.values[1]));
      default:
        return holds(test.op, compare(test.values[0]));
    }
  }

  bool evalFact(const PlanTest& test) {
    const FileFacts& facts = *fFacts;
    switch (test.fact) {
      case Fact::kName:
      case Fact::kPath: {
        // Names and paths are dressed as string values, so that they follow the same rules as
        // attributes of a string type.
        StoredValue value;
        value.kind = StoredValue::Kind::kText;
        value.text = test.fact == Fact::kName ? facts.name : facts.path;
        value.bytes = value.text;
        return evalValue(test, B_STRING_TYPE, value);
      }
      case Fact::kType: {
        bool equal = false;
        for (const Bound& bound : test.values) {
          equal = equal || bound.fileType == facts.type;
        }
        return test.op == Op::kNotEqual ? !equal : equal;
      }
      case Fact::kSize:
        return numberTest(test, [&](const Bound& bound) {
          return compareNumbers(Number::ofUnsigned(facts.size), bound.number);
        });
      case Fact::kUid:
        return numberTest(test, [&](const Bound& bound) {
          return compareNumbers(Number::ofUnsigned(facts.uid), bound.number);
        });
      case Fact::kMtime:
        return numberTest(test, [&](const Bound& bound) {
          // A time of 100 s and 5 ns against the literal 100 gives kGreater: `> 100` holds, while
          // `== 100` and `<= 100` do not. With 0 ns it is equal.
          Order order = compareNumbers(Number::ofSigned(facts.mtimeSeconds), bound.number);
          // Within the second that a time names, a file changed later in it is later.
          return order == Order::kEqual && facts.mtimeNanoseconds > 0 ? Order::kGreater : order;
        });
    }
    return false;
  }

  // The plan's data is shared: a copy of the plan keeps it for as long as the evaluator lives.
  Plan fPlan;
  // Refers to the data of fPlan above and has to be declared after it, as members are initialised
  // in that order.
  const PlanData& fData;
  std::vector<std::unique_ptr<regex_t>> fRegexes;
  std::vector<Entry> fNamed;
  std::unordered_map<std::string_view, size_t> fByKernel;
  // A deque, whose entries stay where they are as it grows: the list points at them.
  std::deque<Entry> fOthers;
  size_t fOtherCount = 0;
  std::vector<Entry*> fListed;
  std::vector<bool> fListedNamed;
  std::string fNameList;
  Entry::State fListState = Entry::State::kUnknown;
  status_t fListStatus = B_OK;
  std::vector<std::vector<size_t>> fOrder;
  std::vector<std::vector<ChildStats>> fStats;
  std::vector<uint32_t> fRuns;
  // Both are borrowed from the caller of evaluate() and used only while it runs.
  const FileFacts* fFacts = nullptr;
  AttrSource* fSource = nullptr;
  size_t fReads = 0;
  Outcome fFailure;
  Counts fCounts;
  // Shared by text comparisons and regular expressions, which never run at the same time.
  Scratch fScratch;
  std::string fRawName;
};

Evaluator::Evaluator(const Plan& plan) : fState(std::make_unique<EvaluatorState>(plan)) {}

Evaluator::~Evaluator() = default;

Outcome Evaluator::evaluate(const FileFacts& facts, AttrSource& source) {
  return fState->evaluate(facts, source);
}

const Counts& Evaluator::counts() const {
  return fState->counts();
}

void Evaluator::readAttributes(std::vector<ReadAttribute>* read) const {
  fState->readAttributes(read);
}

}  // namespace sorv::query
