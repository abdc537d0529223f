#include "platform/Terminal.h"

#include <unistd.h>

#include <cstdio>

namespace platform {
namespace {

bool isControl(unsigned char c) {
  return c < 0x20 || c == 0x7f;
}

}  // namespace

bool outputIsTerminal() {
  static const bool terminal = isatty(1) == 1;
  return terminal;
}

ShownText::ShownText(const char* text) : fText(text != nullptr ? text : "") {
  if (!outputIsTerminal()) {
    return;
  }
  fSafe = fText;
  for (char& c : fSafe) {
    if (isControl(static_cast<unsigned char>(c))) {
      c = '?';
    }
  }
  fText = fSafe.c_str();
}

void bufferOutput() {
  static char buffer[1 << 16];
  if (!outputIsTerminal()) {
    setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  }
}

char shownChar(char c) {
  return outputIsTerminal() && isControl(static_cast<unsigned char>(c)) ? '?' : c;
}

}  // namespace platform
