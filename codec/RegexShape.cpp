#include "codec/RegexShape.h"

#include <algorithm>
#include <vector>

namespace sorv::codec {
namespace {

// What the C library's regcomp builds is refused beyond these bounds, which no expression for
// names of at most 255 bytes needs. regcomp recurses for each group that a group lies in and
// for each part of what it builds, so that a long or deep expression, or a short one whose
// repetitions it writes out ("(){32767}"), overflows the stack: with these bounds it needs less
// than 100 KiB. Its time doubles, about, with each repetition of what can match nothing
// ("((b*)*)*") after an anchor: with these bounds it takes a few milliseconds.
constexpr size_t kMostParts = 512;
constexpr size_t kDeepestGroups = 32;
constexpr size_t kMostEmptyRepeats = 12;

// The end of the bracket expression that opens at start: a ']' right after the '[' or the '^' is
// one of its characters, and "[:", "[=" and "[." open an element that ends at the same character
// and a ']'.
size_t bracketEnd(std::string_view expression, size_t start) {
  size_t i = start + 1;
  if (i < expression.size() && expression[i] == '^') {
    ++i;
  }
  if (i < expression.size() && expression[i] == ']') {
    ++i;
  }
  while (i < expression.size() && expression[i] != ']') {
    if (expression[i] == '[' && i + 1 < expression.size() &&
        (expression[i + 1] == ':' || expression[i + 1] == '=' || expression[i + 1] == '.')) {
      char end = expression[i + 1];
      i += 2;
      while (i + 1 < expression.size() && !(expression[i] == end && expression[i + 1] == ']')) {
        ++i;
      }
      i += 2;
    } else {
      ++i;
    }
  }
  return i + 1;
}

// A repetition "{m}", "{m,}", "{m,n}" or the C library's "{,n}": the least and the most times it
// repeats, the most being least + 1 for one without an end.
struct Repetition {
  size_t least = 0;
  size_t most = 0;
  /// Where the text after it begins; 0 when the text at the start is no repetition.
  size_t end = 0;
};

Repetition repetitionAt(std::string_view expression, size_t start) {
  size_t i = start + 1;
  auto number = [&](size_t* value) {
    size_t digits = 0;
    *value = 0;
    for (; i < expression.size() && expression[i] >= '0' && expression[i] <= '9'; ++i, ++digits) {
      *value = std::min<size_t>(*value * 10 + size_t(expression[i] - '0'), kMostParts + 1);
    }
    return digits > 0;
  };
  Repetition repetition;
  bool hasLeast = number(&repetition.least);
  bool comma = i < expression.size() && expression[i] == ',';
  if (!hasLeast && !comma) {
    return Repetition();
  }
  if (comma) {
    ++i;
  }
  bool bounded = comma && number(&repetition.most);
  if (i >= expression.size() || expression[i] != '}') {
    return Repetition();
  }
  repetition.end = i + 1;
  repetition.most = !comma    ? repetition.least
                    : bounded ? std::max(repetition.least, repetition.most)
                              : repetition.least + 1;
  return repetition;
}

// What an expression asks of the C library's regcomp, read before it is compiled, from any text.
struct Shape {
  /// Its characters, bracket expressions, anchors, parentheses, bars and repetition marks, with
  /// what a repetition {m,n} or + repeats counted as often as it may repeat; at most
  /// kMostParts + 1.
  size_t parts = 0;
  /// How deep its groups lie in each other.
  size_t depth = 0;
  /// The repetition marks that repeat what can match nothing ("x**", "(b*)*", "(a|)+"), each
  /// counted as often as a repetition around it writes it out; at most kMostEmptyRepeats + 1.
  size_t emptyRepeats = 0;
  /// A backslash and a digit from 1 to 9 outside a bracket expression.
  bool backReference = false;
};

// A group being read, or the whole expression: its parts and repetitions of what can match
// nothing, whether one of its alternatives can match nothing, and its latest item, which a
// repetition mark repeats.
struct OpenGroup {
  size_t parts = 0;
  size_t emptyRepeats = 0;
  bool emptyAlternative = false;
  /// The alternative being read so far can match nothing.
  bool alternativeEmpty = true;
  bool hasLatest = false;
  size_t latestParts = 0;
  size_t latestEmptyRepeats = 0;
  bool latestEmpty = false;

  void endItem() {
    parts = std::min(parts + latestParts, kMostParts + 1);
    emptyRepeats = std::min(emptyRepeats + latestEmptyRepeats, kMostEmptyRepeats + 1);
    alternativeEmpty = alternativeEmpty && (!hasLatest || latestEmpty);
    hasLatest = false;
    latestParts = 0;
    latestEmptyRepeats = 0;
  }
  void add(size_t itemParts, size_t itemEmptyRepeats, bool canBeEmpty) {
    endItem();
    hasLatest = true;
    latestParts = itemParts;
    latestEmptyRepeats = itemEmptyRepeats;
    latestEmpty = canBeEmpty;
  }
  void endAlternative() {
    endItem();
    emptyAlternative = emptyAlternative || alternativeEmpty;
    alternativeEmpty = true;
  }
};

// The escapes that match a place, not a character: word edges and the ends of the text.
bool isAnchorEscape(char c) {
  return c == '<' || c == '>' || c == 'b' || c == 'B' || c == '`' || c == '\'';
}

Shape shapeOf(std::string_view expression) {
  std::vector<OpenGroup> groups(1);
  Shape shape;
  // A repetition mark repeats the latest item; without one, the C library refuses it or reads
  // it as a character, which this counts it as.
  auto repeat = [&](size_t times, bool allowsNone) {
    OpenGroup& group = groups.back();
    if (!group.hasLatest) {
      group.add(1, 0, false);
      return;
    }
    group.latestParts = std::min(group.latestParts * times + 1, kMostParts + 1);
    group.latestEmptyRepeats = std::min(
        group.latestEmptyRepeats * times + (group.latestEmpty ? 1 : 0), kMostEmptyRepeats + 1);
    group.latestEmpty = group.latestEmpty || allowsNone;
  };
  size_t i = 0;
  while (i < expression.size()) {
    char c = expression[i];
    size_t next = i + 1;
    Repetition repetition;
    if (c == '\\') {
      char escaped = i + 1 < expression.size() ? expression[i + 1] : '\0';
      shape.backReference = shape.backReference || (escaped >= '1' && escaped <= '9');
      groups.back().add(1, 0, isAnchorEscape(escaped));
      next = i + 2;
    } else if (c == '[') {
      groups.back().add(1, 0, false);
      next = bracketEnd(expression, i);
    } else if (c == '(') {
      groups.emplace_back();
      shape.depth = std::max(shape.depth, groups.size() - 1);
    } else if (c == ')' && groups.size() > 1) {
      OpenGroup closed = groups.back();
      groups.pop_back();
      closed.endAlternative();
      groups.back().add(std::min(closed.parts + 2, kMostParts + 1), closed.emptyRepeats,
                        closed.emptyAlternative);
    } else if (c == '|') {
      groups.back().endAlternative();
      groups.back().parts = std::min(groups.back().parts + 1, kMostParts + 1);
    } else if (c == '^' || c == '$') {
      groups.back().add(1, 0, true);
    } else if (c == '*' || c == '?') {
      repeat(1, true);
    } else if (c == '+') {
      repeat(2, false);
    } else if (c == '{' && (repetition = repetitionAt(expression, i)).end != 0) {
      repeat(std::max<size_t>(repetition.most, 1), repetition.least == 0);
      next = repetition.end;
    } else {
      groups.back().add(1, 0, false);
    }
    i = next;
  }
  // Groups left open are a refusal of regcomp's; their parts count all the same.
  while (!groups.empty()) {
    groups.back().endAlternative();
    shape.parts = std::min(shape.parts + groups.back().parts, kMostParts + 1);
    shape.emptyRepeats =
        std::min(shape.emptyRepeats + groups.back().emptyRepeats, kMostEmptyRepeats + 1);
    groups.pop_back();
  }
  return shape;
}

// Why the C library's matcher is not given the expression, or empty.
std::string tooMuchFor(const Shape& shape) {
  if (shape.depth > kDeepestGroups) {
    return "groups nested more than " + std::to_string(kDeepestGroups) + " deep";
  }
  if (shape.parts > kMostParts) {
    return "more than " + std::to_string(kMostParts) + " parts once each repetition is written out";
  }
  if (shape.emptyRepeats > kMostEmptyRepeats) {
    return "more than " + std::to_string(kMostEmptyRepeats) +
           " repetitions of what can match nothing";
  }
  return std::string();
}

}  // namespace

std::string regexTooMuch(std::string_view expression) {
  return tooMuchFor(shapeOf(expression));
}

bool regexHasBackReference(std::string_view expression) {
  return shapeOf(expression).backReference;
}

}  // namespace sorv::codec
