#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "query/Query.h"

// A query made ready to evaluate: normalised once, its times resolved with the caller's clock,
// its terms ordered so that the file tests come before any attribute and cheap, selective terms
// before the rest, and its way of reading attributes chosen.
namespace sorv::query {

/// The clock that now and today read; the layer itself reads no clock.
struct Clock {
  /// Seconds since 1970.
  int64_t now = 0;
  /// The start of the local day of now.
  int64_t today = 0;
};

/// The clock at a time: today is the start of its local day, by the C library's time zone.
Clock clockAt(int64_t now);

struct PlanOptions {
  /// The names are listed first when a file with none of the attributes would take this many
  /// reads one by one, or more.
  size_t listAt = 3;
};

struct PlanData;

class Plan {
 public:
  /// Normalises and plans the query. May throw std::bad_alloc.
  Plan(const Node& root, const Clock& clock, const PlanOptions& options = {});

  /// The normalised query's printed form.
  const std::string& query() const;

  /// The query in the order in which its terms are first tried.
  std::string order() const;

  /// Whether the query matches every file, or none, whatever the file holds.
  std::optional<bool> constant() const;

  /// Whether the names of a file's attributes are listed first, and only the values that the
  /// query needs read then; else each name the query uses is read by itself.
  bool listsNames() const;

  /// Whether the query reads any attribute.
  bool readsAttributes() const;

  /// Whether the query tests this fact of a file.
  bool needsFact(Fact fact) const;

  /// The kernel names of the attributes that the query names exactly, in the order first tried.
  const std::vector<std::string>& kernelNames() const;

  /// What --explain prints of the plan, as lines ending with a newline.
  std::string explain() const;

  const PlanData& data() const { return *fData; }

 private:
  std::shared_ptr<const PlanData> fData;
};

}  // namespace sorv::query
