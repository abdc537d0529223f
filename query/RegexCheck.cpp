#include "query/RegexCheck.h"

#include <string>
#include <vector>

namespace sorv::query {
namespace {

// The size of the copies made, saturated past the bound so that products never overflow.
size_t bounded(size_t size) {
  return size > kMaxRegexSize ? kMaxRegexSize + 1 : size;
}

// The end of a bracket expression that begins at its [: "]" right after "[" or "[^" is a
// member, and so are the classes [:...:], [=...=] and [.....].
size_t bracketEnd(std::string_view text, size_t at) {
  size_t i = at + 1;
  if (i < text.size() && text[i] == '^') {
    ++i;
  }
  if (i < text.size() && text[i] == ']') {
    ++i;
  }
  while (i < text.size() && text[i] != ']') {
    if (text[i] == '[' && i + 1 < text.size() &&
        (text[i + 1] == ':' || text[i + 1] == '=' || text[i + 1] == '.')) {
      char kind = text[i + 1];
      size_t close = i + 2;
      while (close + 1 < text.size() && !(text[close] == kind && text[close + 1] == ']')) {
        ++close;
      }
      i = close + 2;
      continue;
    }
    ++i;
  }
  return i < text.size() ? i + 1 : text.size();
}

// How many copies a repetition at the text makes of what it repeats, and where it ends; 0 where
// no repetition begins there.
size_t repetition(std::string_view text, size_t at, size_t* end) {
  char c = text[at];
  if (c == '*' || c == '?') {
    *end = at + 1;
    return 1;
  }
  if (c == '+') {
    *end = at + 1;
    return 2;
  }
  if (c != '{') {
    return 0;
  }
  size_t i = at + 1;
  auto number = [&](bool* any) {
    size_t value = 0;
    *any = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      value = bounded(value * 10 + size_t(text[i++] - '0'));
      *any = true;
    }
    return value;
  };
  bool digits = false;
  size_t low = number(&digits);
  size_t high = low;
  if (i < text.size() && text[i] == ',') {
    ++i;
    bool boundedAbove = false;
    size_t given = number(&boundedAbove);
    // {m,} copies the part m times and then once more, repeated.
    high = boundedAbove ? given : low + 1;
  }
  if (!digits || i >= text.size() || text[i] != '}') {
    return 0;  // not a repetition that counts: regcomp judges it
  }
  *end = i + 1;
  size_t copies = high > low ? high : low;
  return copies > 0 ? copies : 1;
}

}  // namespace

std::string regexRefusal(std::string_view text) {
  // One size per open group: the alternatives so far, and the sequence being read.
  struct Group {
    size_t alternatives = 0;
    size_t sequence = 0;
    size_t last = 0;
  };
  std::vector<Group> groups(1);
  for (size_t i = 0; i < text.size();) {
    Group& group = groups.back();
    char c = text[i];
    size_t end = 0;
    if (size_t copies = repetition(text, i, &end); copies != 0) {
      group.sequence = bounded(group.sequence - group.last + bounded(group.last * copies));
      group.last = bounded(group.last * copies);
      if (group.sequence > kMaxRegexSize) {
        return "the expression repeats too much: it would take more than " +
               std::to_string(kMaxRegexSize) + " copies of its parts";
      }
      i = end;
      continue;
    }
    size_t size = 1;
    if (c == '\\') {
      if (i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
        return "back-references are no part of POSIX extended expressions";
      }
      i += 2;
    } else if (c == '[') {
      i = bracketEnd(text, i);
    } else if (c == '(') {
      groups.emplace_back();
      ++i;
      continue;
    } else if (c == ')' && groups.size() > 1) {
      size = bounded(group.alternatives + group.sequence + 1);
      groups.pop_back();
      ++i;
    } else if (c == '|') {
      group.alternatives = bounded(group.alternatives + group.sequence);
      group.sequence = 0;
      group.last = 0;
      ++i;
      continue;
    } else {
      ++i;
    }
    Group& outer = groups.back();
    outer.last = size;
    outer.sequence = bounded(outer.sequence + size);
    if (outer.sequence + outer.alternatives > kMaxRegexSize) {
      return "the expression is too long: more than " + std::to_string(kMaxRegexSize) + " parts";
    }
  }
  return std::string();
}

}  // namespace sorv::query
