#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/SupportDefs.h"

// The checks that a value passes before it is written under a shown name, with the sentence that
// tells a reader why one is refused. The functions may throw std::bad_alloc.
namespace sorv::codec {

/// Why a value is not written.
enum class WriteRefusal {
  kNone,
  /// No attribute is shown under the name: the empty name, a name with a NUL byte, or "raw."
  /// before a name that is shown as it is.
  kNoName,
  /// The name has a namespace, so it is an extended attribute's own, which holds no type code.
  kTypeOfKernelName,
  kNameTooLong,
  /// The text does not parse by its type or does not fit it.
  kBadValue,
  /// The type has no text form, and the text is not its bytes written out.
  kNoTextForm,
};

/// What is written: under which kernel name, in which form, which value bytes.
struct Write {
  std::string kernelName;
  bool typed = false;
  std::string bytes;
};

/// Checks the name for a value of the type and fills kernelName and typed.
WriteRefusal checkWriteName(std::string_view name, type_code type, Write* write,
                            std::string* problem);

/// How a value's text is read.
enum class TextReading {
  /// By its type: a number, a truth value, a time, a string type's text, and for any other type
  /// its bytes as text, written out (0x, 0s) or quoted.
  kByType,
  /// The type has no name, so no text form either: only its bytes written out (0x, 0s) or the
  /// quoted text that a printable value is shown in, so that no bare text is stored where a
  /// number or other binary value belongs.
  kBytesOnly,
  /// The text's own bytes, whatever the type.
  kAsText,
};

/// The bytes that the text of a value stands for; kNone, or kBadValue or kNoTextForm with the
/// sentence in problem. A caller with more ways to give a value than in its text names them in
/// moreWays, which then ends the list of ways that kNoTextForm's sentence gives.
WriteRefusal parseWrittenValue(type_code type, std::string_view text, TextReading reading,
                               std::string* bytes, std::string* problem,
                               std::string_view moreWays = {});

/// Every check of a value given as text, in the order a reader meets them: the name, then the
/// text read into bytes. kNone, or the refusal with its sentence in problem.
WriteRefusal prepareWrite(std::string_view name, type_code type, std::string_view text,
                          TextReading reading, Write* write, std::string* problem);

}  // namespace sorv::codec
