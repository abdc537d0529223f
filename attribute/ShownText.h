#pragma once

#include <string>

#include "platform/Export.h"

namespace sorv {

/// Whether the file descriptor (standard output unless another is given) is a terminal.
SORV_EXPORT bool outputIsTerminal(int fd = 1);

/// A text from a file or a volume as it may be printed to a file descriptor (standard output
/// unless another is given). On a terminal every control character shows as '?', so that a crafted
/// name cannot drive the terminal; into a pipe or a file every byte passes unchanged. It needs no
/// memory of its own for texts shorter than 256 bytes.
class SORV_EXPORT ShownText {
 public:
  explicit ShownText(const char* text, int fd = 1);
  ShownText(const ShownText&) = delete;
  ShownText& operator=(const ShownText&) = delete;
  const char* c_str() const { return fText; }

 private:
  const char* fText;
  char fShort[256];
  std::string fLong;
};

/// One byte of such a text, shown the same way on standard output.
SORV_EXPORT char shownChar(char c);

}  // namespace sorv
