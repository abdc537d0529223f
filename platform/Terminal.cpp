#include "platform/Terminal.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace platform {
namespace {

bool isControl(unsigned char c) {
  return c < 0x20 || c == 0x7f;
}

// Whether the bytes from the start are a valid UTF-8 sequence of the length that its first
// byte gives; overlong forms, surrogates and code points past U+10FFFF are not.
bool validSequence(std::string_view text, size_t length) {
  if (text.size() < length) {
    return false;
  }
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) {
      return false;
    }
  }
  unsigned char first = byte(0);
  unsigned char second = byte(1);
  switch (length) {
    case 2:
      return first >= 0xc2;
    case 3:
      return !(first == 0xe0 && second < 0xa0) && !(first == 0xed && second >= 0xa0);
    default:
      return !(first == 0xf0 && second < 0x90) && !(first == 0xf4 && second >= 0x90) &&
             first <= 0xf4;
  }
}

// The length of the character at the start: its UTF-8 length when valid, else 1.
size_t characterLength(std::string_view text) {
  unsigned char first = static_cast<unsigned char>(text[0]);
  size_t length = first < 0x80 ? 1 : first >= 0xf0 ? 4 : first >= 0xe0 ? 3 : first >= 0xc0 ? 2 : 0;
  return length > 1 && validSequence(text, length) ? length : 1;
}

}  // namespace

size_t controlLength(std::string_view text) {
  if (text.empty()) {
    return 0;
  }
  unsigned char first = static_cast<unsigned char>(text[0]);
  if (isControl(first)) {
    return 1;
  }
  if (first == 0xc2 && text.size() >= 2 && static_cast<unsigned char>(text[1]) >= 0x80 &&
      static_cast<unsigned char>(text[1]) <= 0x9f) {
    return 2;
  }
  if (first >= 0x80 && first <= 0x9f) {
    return 1;  // no valid sequence starts with it
  }
  return 0;
}

bool outputIsTerminal(int fd) {
  static const bool output = isatty(1) == 1;
  static const bool errors = isatty(2) == 1;
  if (fd == 1) {
    return output;
  }
  return fd == 2 ? errors : isatty(fd) == 1;
}

ShownText::ShownText(const char* text, int fd) : fText(text != nullptr ? text : "") {
  if (!outputIsTerminal(fd)) {
    return;
  }
  size_t length = strlen(fText);
  char* safe = fShort;
  if (length >= sizeof fShort) {
    try {
      fLong.assign(length, '\0');
      safe = fLong.data();
    } catch (const std::bad_alloc&) {
      // No room for a safe copy: the text is cut to what the short one holds.
      length = sizeof fShort - 1;
    }
  }
  // A control character becomes one '?', so the safe text is never longer than the text.
  std::string_view rest(fText, length);
  size_t used = 0;
  while (!rest.empty()) {
    size_t control = controlLength(rest);
    if (control > 0) {
      safe[used++] = '?';
      rest.remove_prefix(control);
      continue;
    }
    size_t character = characterLength(rest);
    memcpy(safe + used, rest.data(), character);
    used += character;
    rest.remove_prefix(character);
  }
  safe[used] = '\0';
  fText = safe;
}

void bufferOutput() {
  static char buffer[1 << 16];
  if (!outputIsTerminal()) {
    setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  }
}

bool enoughMemoryToStart() {
  // Far more than that room: where this much cannot be had, the room was not had either.
  void* probe = malloc(1 << 20);
  free(probe);
  return probe != nullptr;
}

char shownChar(char c) {
  return outputIsTerminal() && controlLength(std::string_view(&c, 1)) > 0 ? '?' : c;
}

}  // namespace platform
