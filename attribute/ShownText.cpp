#include "attribute/ShownText.h"

#include <cstring>
#include <new>

#include "codec/Utf8.h"
#include "platform/Storage.h"

namespace sorv {

bool outputIsTerminal(int fd) {
  return platform::storage().isTerminal(fd);
}

ShownText::ShownText(const char* text, int fd) : fText(text != nullptr ? text : "") {
  if (!outputIsTerminal(fd)) {
    return;
  }
  size_t length = strlen(fText);
  char* shown = fShort;
  if (length >= sizeof fShort) {
    try {
      fLong.assign(length, '\0');
      shown = fLong.data();
    } catch (const std::bad_alloc&) {
      // No room for a safe copy: the text is cut to what the short one holds.
      length = sizeof fShort - 1;
    }
  }
  shown[codec::writeShownForm(std::string_view(fText, length), shown)] = '\0';
  fText = shown;
}

char shownChar(char c) {
  return outputIsTerminal() && codec::controlLength(std::string_view(&c, 1)) > 0 ? '?' : c;
}

}  // namespace sorv
