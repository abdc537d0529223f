#include <set>
#include <string>

#include "query/Query.h"

namespace sorv::query {
namespace {

// The tree is folded in place, a level of it per call, so that each level of nesting takes
// little of the stack.

void setConstant(Node* node, bool value) {
  size_t position = node->position;
  *node = Node();
  node->kind = value ? Node::Kind::kTrue : Node::Kind::kFalse;
  node->position = position;
}

bool isConstant(const Node& node) {
  return node.kind == Node::Kind::kTrue || node.kind == Node::Kind::kFalse;
}

bool isNumeric(const Literal& literal) {
  return literal.type == 0 &&
         (literal.kind == Literal::Kind::kInteger || literal.kind == Literal::Kind::kBool ||
          literal.kind == Literal::Kind::kDecimal);
}

// Whether lo lies above hi in an order that every value that compares with both shares, so
// that no value lies in the range.
bool emptyRange(const Literal& lo, const Literal& hi) {
  if (isNumeric(lo) && isNumeric(hi)) {
    bool loDecimal = lo.kind == Literal::Kind::kDecimal;
    bool hiDecimal = hi.kind == Literal::Kind::kDecimal;
    Order order;
    if (!loDecimal && !hiDecimal) {
      order = compareNumbers(lo.integer, hi.integer);
    } else if (!loDecimal) {
      order = compareNumbers(lo.integer, hi.decimal);
    } else if (!hiDecimal) {
      order = reversed(compareNumbers(hi.integer, lo.decimal));
    } else {
      order = compareNumbers(lo.decimal, hi.decimal);
    }
    return order == Order::kGreater;
  }
  bool sameKind = lo.kind == hi.kind && lo.type == 0 && hi.type == 0 &&
                  (lo.kind == Literal::Kind::kString || lo.kind == Literal::Kind::kBytes);
  return sameKind && lo.bytes > hi.bytes;
}

// Whether the test holds for no file at all.
bool neverHolds(const Test& test) {
  if (test.op == Op::kIn && test.values.empty()) {
    return true;
  }
  return test.op == Op::kInRange && emptyRange(test.values[0], test.values[1]);
}

void fold(Node* node);

// In a conjunction true drops out and false decides; in a disjunction the other way round.
// Nested lists of the same kind are taken in, and a term that is there already is left out.
void foldList(Node* node) {
  Node::Kind decides = node->kind == Node::Kind::kAnd ? Node::Kind::kFalse : Node::Kind::kTrue;
  std::vector<Node> children;
  std::set<std::string> seen;
  auto add = [&](Node* child) {
    if (seen.insert(print(*child)).second) {
      children.push_back(std::move(*child));
    }
  };
  for (Node& child : node->children) {
    fold(&child);
    if (child.kind == decides) {
      setConstant(node, decides == Node::Kind::kTrue);
      return;
    }
    if (isConstant(child)) {
      continue;
    }
    if (child.kind == node->kind) {
      for (Node& grandchild : child.children) {
        add(&grandchild);
      }
    } else {
      add(&child);
    }
  }
  if (children.empty()) {
    setConstant(node, decides == Node::Kind::kFalse);
  } else if (children.size() == 1) {
    std::vector<Node> only = std::move(children);
    *node = std::move(only[0]);
  } else {
    node->children = std::move(children);
  }
}

void fold(Node* node) {
  switch (node->kind) {
    case Node::Kind::kTrue:
    case Node::Kind::kFalse:
      return;
    case Node::Kind::kTest:
      if (neverHolds(node->test)) {
        setConstant(node, false);
      } else if (node->test.op == Op::kIn && node->test.values.size() == 1) {
        node->test.op = Op::kEqual;
      }
      return;
    case Node::Kind::kNot: {
      fold(&node->children[0]);
      Node& child = node->children[0];
      if (isConstant(child)) {
        setConstant(node, child.kind == Node::Kind::kFalse);
      } else if (child.kind == Node::Kind::kNot) {
        // The grandchild moves out of the tree that the assignment then replaces.
        std::vector<Node> inner = std::move(child.children);
        *node = std::move(inner[0]);
      }
      return;
    }
    case Node::Kind::kAnd:
    case Node::Kind::kOr:
      foldList(node);
      return;
  }
}

}  // namespace

Node normalise(const Node& root) {
  Node result = root;
  fold(&result);
  return result;
}

}  // namespace sorv::query
