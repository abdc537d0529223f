#include <set>
#include <string>

#include "query/Query.h"

namespace sorv::query {
namespace {

Node constant(bool value, size_t position) {
  Node node;
  node.kind = value ? Node::Kind::kTrue : Node::Kind::kFalse;
  node.position = position;
  return node;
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

// The test as a constant where it holds for no file at all.
bool neverHolds(const Test& test) {
  if (test.op == Op::kIn && test.values.empty()) {
    return true;
  }
  return test.op == Op::kInRange && emptyRange(test.values[0], test.values[1]);
}

Node normaliseNode(const Node& node) {
  switch (node.kind) {
    case Node::Kind::kTrue:
    case Node::Kind::kFalse:
      return node;
    case Node::Kind::kTest: {
      if (neverHolds(node.test)) {
        return constant(false, node.position);
      }
      Node copy = node;
      if (copy.test.op == Op::kIn && copy.test.values.size() == 1) {
        copy.test.op = Op::kEqual;
      }
      return copy;
    }
    case Node::Kind::kNot: {
      Node child = normaliseNode(node.children[0]);
      if (child.kind == Node::Kind::kTrue || child.kind == Node::Kind::kFalse) {
        return constant(child.kind == Node::Kind::kFalse, node.position);
      }
      if (child.kind == Node::Kind::kNot) {
        return std::move(child.children[0]);
      }
      Node result;
      result.kind = Node::Kind::kNot;
      result.position = node.position;
      result.children.push_back(std::move(child));
      return result;
    }
    case Node::Kind::kAnd:
    case Node::Kind::kOr: {
      // In a conjunction true drops out and false decides; in a disjunction the other way.
      Node::Kind decides = node.kind == Node::Kind::kAnd ? Node::Kind::kFalse : Node::Kind::kTrue;
      Node::Kind dropped = node.kind == Node::Kind::kAnd ? Node::Kind::kTrue : Node::Kind::kFalse;
      std::vector<Node> children;
      std::set<std::string> seen;
      auto add = [&](Node child) {
        if (seen.insert(print(child)).second) {
          children.push_back(std::move(child));
        }
      };
      for (const Node& each : node.children) {
        Node child = normaliseNode(each);
        if (child.kind == decides) {
          return constant(decides == Node::Kind::kTrue, node.position);
        }
        if (child.kind == dropped) {
          continue;
        }
        if (child.kind == node.kind) {
          for (Node& grandchild : child.children) {
            add(std::move(grandchild));
          }
        } else {
          add(std::move(child));
        }
      }
      if (children.empty()) {
        return constant(dropped == Node::Kind::kTrue, node.position);
      }
      if (children.size() == 1) {
        return std::move(children[0]);
      }
      Node result;
      result.kind = node.kind;
      result.position = node.position;
      result.children = std::move(children);
      return result;
    }
  }
  return node;
}

}  // namespace

Node normalise(const Node& root) {
  return normaliseNode(root);
}

}  // namespace sorv::query
