#pragma once

#include <string>

namespace platform {

/// Whether standard output is a terminal; asked once per process.
bool outputIsTerminal();

/// A text from a file or a volume as it may be printed. On a terminal every byte below 0x20 and
/// 0x7f shows as '?', so that a crafted name cannot drive the terminal; into a pipe or a file
/// every byte passes unchanged.
class ShownText {
 public:
  explicit ShownText(const char* text);
  const char* c_str() const { return fText; }

 private:
  const char* fText;
  std::string fSafe;
};

/// Gives standard output a large buffer when it is not a terminal, so that a long listing is
/// written in few large blocks; call before anything is printed.
void bufferOutput();

/// One byte of such a text, shown the same way.
char shownChar(char c);

}  // namespace platform
