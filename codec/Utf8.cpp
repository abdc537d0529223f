#include "codec/Utf8.h"

#include <cstdint>
#include <cstring>

namespace sorv::codec {
namespace {

bool isContinuation(unsigned char c) {
  return (c & 0xc0) == 0x80;
}

// The characters of Unicode's Bidi_Control property, which reorder the text around them on a
// terminal: U+061C, U+200E, U+200F, U+202A to U+202E and U+2066 to U+2069.
size_t bidiControlLength(std::string_view text) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  if (text.size() >= 2 && byte(0) == 0xd8 && byte(1) == 0x9c) {
    return 2;
  }
  if (text.size() < 3 || byte(0) != 0xe2) {
    return 0;
  }
  unsigned char second = byte(1);
  unsigned char third = byte(2);
  if (second == 0x80 && (third == 0x8e || third == 0x8f || (third >= 0xaa && third <= 0xae))) {
    return 3;
  }
  return second == 0x81 && third >= 0xa6 && third <= 0xa9 ? 3 : 0;
}

}  // namespace

size_t utf8SequenceLength(std::string_view text) {
  if (text.empty()) {
    return 0;
  }
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char first = byte(0);
  if (first < 0x80) {
    return 1;
  }
  size_t length;
  uint32_t least;
  uint32_t code;
  if (first >= 0xc2 && first <= 0xdf) {
    length = 2;
    least = 0x80;
    code = first & 0x1f;
  } else if (first >= 0xe0 && first <= 0xef) {
    length = 3;
    least = 0x800;
    code = first & 0x0f;
  } else if (first >= 0xf0 && first <= 0xf4) {
    length = 4;
    least = 0x10000;
    code = first & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) {
    return 0;
  }
  for (size_t i = 1; i < length; ++i) {
    if (!isContinuation(byte(i))) {
      return 0;
    }
    code = (code << 6) | (byte(i) & 0x3f);
  }
  if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
    return 0;
  }
  return length;
}

size_t characterLength(std::string_view text) {
  size_t length = utf8SequenceLength(text);
  return length > 0 ? length : 1;
}

bool isUtf8(std::string_view text) {
  while (!text.empty()) {
    size_t length = utf8SequenceLength(text);
    if (length == 0) {
      return false;
    }
    text.remove_prefix(length);
  }
  return true;
}

size_t controlLength(std::string_view text) {
  if (text.empty()) {
    return 0;
  }
  unsigned char first = static_cast<unsigned char>(text[0]);
  if (first < 0x20 || first == 0x7f) {
    return 1;
  }
  if (first == 0xc2 && text.size() >= 2 && static_cast<unsigned char>(text[1]) >= 0x80 &&
      static_cast<unsigned char>(text[1]) <= 0x9f) {
    return 2;
  }
  if (first >= 0x80 && first <= 0x9f) {
    return 1;  // no valid sequence starts with it
  }
  return bidiControlLength(text);
}

size_t printableAsciiLength(std::string_view text) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHighs = 0x8080808080808080;
  size_t length = 0;
  // A word of eight bytes is printable ASCII when no byte has its high bit, none is below 0x20
  // and none is 0x7f: a byte below n is found as one whose high bit the subtraction of n sets
  // and that did not have it.
  for (; length + 8 <= text.size(); length += 8) {
    uint64_t word;
    memcpy(&word, text.data() + length, 8);
    uint64_t below = (word - kOnes * 0x20) & ~word;
    uint64_t del = word ^ (kOnes * 0x7f);
    uint64_t isDel = (del - kOnes) & ~del;
    if (((word | below | isDel) & kHighs) != 0) {
      break;
    }
  }
  while (length < text.size() && text[length] >= 0x20 && text[length] < 0x7f) {
    ++length;
  }
  return length;
}

bool hasControl(std::string_view text) {
  for (;;) {
    text.remove_prefix(printableAsciiLength(text));
    if (text.empty()) {
      return false;
    }
    if (controlLength(text) > 0) {
      return true;
    }
    text.remove_prefix(characterLength(text));
  }
}

size_t writeShownForm(std::string_view text, char* out) {
  // A control character becomes one '?', so the shown form is never longer than the text.
  size_t used = 0;
  while (!text.empty()) {
    size_t control = controlLength(text);
    if (control > 0) {
      out[used++] = '?';
      text.remove_prefix(control);
      continue;
    }
    size_t character = characterLength(text);
    memcpy(out + used, text.data(), character);
    used += character;
    text.remove_prefix(character);
  }
  return used;
}

}  // namespace sorv::codec
