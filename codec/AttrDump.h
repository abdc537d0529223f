#pragma once

#include <string>
#include <string_view>

// The text format of `getfattr --dump` that `setfattr --restore` reads: for each file a line
// "# file: PATH", a line "NAME=VALUE" for each extended attribute under its kernel name, and a
// blank line. Paths and names escape the backslash, newline and carriage return (names also
// '=', and a '#' that begins them) as a backslash and three octal digits. The functions may throw
// std::bad_alloc.
namespace sorv::codec {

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

/// Reads one line without its line end (a final carriage return is dropped too), as setfattr
/// does: a value is 0x and hexadecimal digits of either case (blanks between them skipped), 0s
/// and base64, a text in double quotes with the escapes of kText and of octal bytes in one to
/// three digits, or else the text itself; a name without '=' has an empty value.
void parseDumpLine(std::string_view line, DumpLine* parsed);

}  // namespace sorv::codec
