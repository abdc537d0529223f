#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

/// The number of bytes of the control character that starts the text, or 0 when it starts with
/// none: a byte below 0x20 or 0x7f (1), U+0080 to U+009F written in UTF-8 (2), or a byte 0x80 to
/// 0x9f that is no part of valid UTF-8 (1), which a terminal of 8-bit characters takes for a
/// control as well.
size_t controlLength(std::string_view text);

/// Whether the descriptor (standard output unless told) is a terminal; asked once per process.
bool outputIsTerminal(int fd = 1);

/// A text from a file or a volume as it may be printed to a descriptor (standard output unless
/// told). On a terminal every control character shows as '?', so that a crafted name cannot
/// drive the terminal; into a pipe or a file every byte passes unchanged. It needs no memory of
/// its own for texts shorter than 256 bytes.
class ShownText {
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

/// Gives standard output a large buffer when it is not a terminal, so that a long listing is
/// written in few large blocks; call before anything is printed.
void bufferOutput();

/// One byte of such a text, shown the same way on standard output.
char shownChar(char c);

/// Whether the process has the least memory it needs to run at all; a command tells and ends
/// when it does not. When memory is so short that the C++ runtime could not set aside its room
/// for exceptions, the first exception thrown ends the process, and nothing can catch it.
bool enoughMemoryToStart();

}  // namespace platform
