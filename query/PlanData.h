#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "query/Compare.h"
#include "query/Query.h"

// What a plan holds, shared by the plan and its evaluators.
namespace sorv::query {

struct PlanTest {
  Subject::Kind subject = Subject::Kind::kName;
  /// kName: the index of its extended attribute among the plan's names, and the name as the
  /// query wrote it, as sorv_attr shows it: Pages and user.beos.Pages are one extended
  /// attribute, which is one or the other by the length of its value.
  size_t name = 0;
  std::string shown;
  Pattern glob;
  Fact fact = Fact::kName;
  Reading reading = Reading::kValue;
  Op op = Op::kExists;
  Modifiers modifiers;
  std::vector<Bound> values;
};

struct PlanNode {
  Node::Kind kind = Node::Kind::kTrue;
  /// The nodes of the children in the order first tried, or the test.
  std::vector<size_t> children;
  size_t test = 0;
  bool readsAttributes = false;
  /// The printed form of the subtree, in its planned order, for --explain.
  std::string shown;
};

struct PlanName {
  std::string kernel;
};

struct PlanData {
  std::string query;
  std::vector<PlanNode> nodes;
  size_t root = 0;
  std::vector<PlanTest> tests;
  std::vector<PlanName> names;
  std::vector<std::string> kernelNames;
  /// The text of each regular expression.
  std::vector<std::string> regexes;
  bool listsNames = false;
  bool hasGlob = false;
  /// The reads that a file without any of the attributes would take one by one.
  size_t missReads = 0;
  unsigned facts = 0;
  /// Whether now or today occurs, and the clock they were read from.
  bool usesClock = false;
  int64_t clockNow = 0;
  int64_t clockToday = 0;
};

}  // namespace sorv::query
