#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "codec/AttrNames.h"

// The text format of `getfattr --dump` that `setfattr --restore` reads: for each file a line
// "# file: PATH", a line "NAME=VALUE" for each extended attribute under its kernel name, and a
// blank line. Paths and names escape the backslash, newline and carriage return (names also
// '=', and a '#' that begins them) as a backslash and three octal digits. The functions may throw
// std::bad_alloc.
namespace sorv::codec {

/// The longest path that the kernel takes: PATH_MAX bytes with the closing NUL.
constexpr size_t kMaxPathLength = 4095;

/// The longest line that can hold an attribute: the longest name with every byte escaped in four
/// characters, '=', the longest value in its longest form (quoted text with every byte an octal
/// escape), and a carriage return.
constexpr size_t kMaxDumpLineLength = 4 * kMaxNameLength + 1 + 2 + 4 * kMaxValueSize + 1;

/// How the values of a dump are written, as getfattr's -e option names them.
enum class DumpEncoding {
  /// 0x and two lower-case hexadecimal digits a byte.
  kHex,
  /// 0s and base64 with padding.
  kBase64,
  /// Double quotes around the bytes, with \" and \\, \012 and \015 for newline and carriage
  /// return, \000 for every NUL but a last one, which is left out: the form loses a closing NUL.
  kText,
};

/// The path as getfattr writes it: without a leading "./" and the slashes after it ("." for
/// nothing left), and then, unless keepAbsolute, without leading slashes, so that a dump
/// restores below the directory it is restored in.
std::string_view dumpedPath(std::string_view path, bool keepAbsolute);

/// Appends "# file: PATH" and the end of the line. For a terminal, the bytes of control
/// characters (codec/Utf8.h) are escaped too, so that a crafted path cannot drive it.
void appendDumpFile(std::string* out, std::string_view path, char end = '\n',
                    bool forTerminal = false);

/// Appends "NAME=VALUE" and a newline; for a terminal as appendDumpFile, in the name and in a
/// value written as text.
void appendDumpAttribute(std::string* out, std::string_view kernelName, std::string_view value,
                         DumpEncoding encoding, bool forTerminal = false);

/// One line of a dump as read.
struct DumpLine {
  enum Kind {
    /// An empty line, which ends the attributes of a file.
    kBlank,
    /// A line beginning '#' that is no "# file:" line.
    kComment,
    /// "# file: PATH": path holds the path.
    kFile,
    /// A "# file:" line whose path no file can have (none, a NUL byte in it, too long): problem
    /// says why. The attribute lines after it belong to no file.
    kInvalidFile,
    /// "NAME" or "NAME=VALUE": name and value hold the kernel name and the bytes.
    kAttribute,
    /// A line that cannot be read: problem says why.
    kInvalid,
  };
  Kind kind = kBlank;
  std::string path;
  std::string name;
  std::string value;
  const char* problem = nullptr;
};

/// Whether the line, whole or cut, is a "# file:" line, which begins a file's lines.
bool isFileLine(std::string_view line);

/// Reads one line without its line end (a final carriage return is dropped too), as setfattr
/// does: a value is 0x and hexadecimal digits of either case (blanks between them skipped), 0s
/// and base64, a text in double quotes with the escapes of kText and of octal bytes in one to
/// three digits, or else the text itself; a name without '=' has an empty value. A name or path
/// with a NUL byte (\000) is invalid, as no attribute or file can have it, and so is a path of
/// more than kMaxPathLength bytes.
void parseDumpLine(std::string_view line, DumpLine* parsed);

/// Reads a line that was too long to keep, from its first bytes: a "# file:" line is
/// kInvalidFile, for a path too long; a comment stays one; any other line is kInvalid, for a
/// line longer than any attribute's.
void parseCutDumpLine(std::string_view start, DumpLine* parsed);

/// Splits a dump into lines as setfattr reads it: each ends at a newline, or at a NUL, which
/// ends the "# file:" lines of dump -0, and a last line without an end is a line too. Memory
/// stays bounded whatever the input: a line longer than the bound is given cut to its first
/// bound bytes, and the rest of it is passed over.
class DumpLineReader {
 public:
  explicit DumpLineReader(size_t bound = kMaxDumpLineLength) : fBound(bound) {}

  /// The next line that ends in the bytes, taken off their front with its end; false when they
  /// end within a line, which the next bytes go on with. The line stays valid until the next
  /// call; cut tells whether it was longer than the bound.
  bool next(std::string_view* bytes, std::string_view* line, bool* cut);

  /// At the end of the input: the last line, when one was begun and has no end.
  bool finish(std::string_view* line, bool* cut);

 private:
  // Keeps the piece of a line that goes on in the next bytes, up to the bound.
  void keep(std::string_view piece);

  size_t fBound;
  std::string fKept;
  bool fBegun = false;
  bool fCut = false;
  // Set when fKept was given as a line, which the next call clears.
  bool fGiven = false;
};

}  // namespace sorv::codec
