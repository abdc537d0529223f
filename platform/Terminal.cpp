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

}  // namespace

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
  for (size_t i = 0; i < length; ++i) {
    safe[i] = isControl(static_cast<unsigned char>(fText[i])) ? '?' : fText[i];
  }
  safe[length] = '\0';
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
  return outputIsTerminal() && isControl(static_cast<unsigned char>(c)) ? '?' : c;
}

}  // namespace platform
