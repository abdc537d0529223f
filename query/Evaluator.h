#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Errors.h"
#include "platform/SupportDefs.h"
#include "query/Plan.h"
#include "query/Source.h"

// A plan evaluated file after file. Each thread has an evaluator of its own over the shared
// plan: it keeps the values it read of the file at hand, so that no attribute is read twice,
// and what it has seen of the terms, by which it reorders them; the result never depends on
// that order.
namespace sorv::query {

/// What an evaluator has done, over every file it evaluated.
struct Counts {
  uint64_t files = 0;
  uint64_t matched = 0;
  /// Values read one by one, and lists of names read.
  uint64_t fetches = 0;
  uint64_t lists = 0;
  /// Pairs of a value and a literal that could not be compared, which made their comparison
  /// false: a text against a number, a number against a text, bytes that are no text against
  /// `~`.
  uint64_t incomparable = 0;
  /// Files whose result depended on a read that failed.
  uint64_t errors = 0;
};

enum class Verdict : unsigned char { kMatch, kNoMatch, kError };

struct Outcome {
  Verdict verdict = Verdict::kNoMatch;
  /// For kError: the status of the read that failed, and the name of its attribute as
  /// sorv_attr shows it, empty where the list of names failed.
  status_t status = B_OK;
  std::string name;
};

/// An attribute that the last evaluation read and found.
struct ReadAttribute {
  std::string_view kernelName;
  /// The name as sorv_attr shows it, its type and its value bytes.
  std::string_view name;
  type_code type = 0;
  std::string_view value;
};

class EvaluatorState;

class Evaluator {
 public:
  /// May throw std::bad_alloc.
  explicit Evaluator(const Plan& plan);
  ~Evaluator();
  Evaluator(const Evaluator&) = delete;
  Evaluator& operator=(const Evaluator&) = delete;

  /// Evaluates the query on one file. A read that fails decides nothing by itself: the result is
  /// kError only where the query's value depends on it (three-valued, as SQL's AND and OR treat
  /// an unknown), so that the order of the terms never changes it. May throw std::bad_alloc.
  Outcome evaluate(const FileFacts& facts, AttrSource& source);

  const Counts& counts() const;

  /// The attributes that the last evaluation read and found, in the order read.
  void readAttributes(std::vector<ReadAttribute>* read) const;

 private:
  std::unique_ptr<EvaluatorState> fState;
};

}  // namespace sorv::query
