#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <pybind11/pybind11.h>

#include "platform/SupportDefs.h"

// Paths, names and type codes between Python's objects and the library's bytes.
namespace sorv::python {

namespace py = pybind11;

/// A path or an attribute name given as str, bytes or os.PathLike, as the library takes it: the
/// bytes that os.fsencode gives, so that a str with surrogate escapes gives back the bytes that
/// were not UTF-8. Raises TypeError for another object and ValueError for a NUL byte.
class FsName {
 public:
  explicit FsName(py::handle given);

  std::string_view bytes() const { return fBytes; }
  /// Whether the object was bytes (or an os.PathLike of bytes), so that names read back are
  /// given as bytes too, as os.listdir does.
  bool isBytes() const { return fIsBytes; }

 private:
  std::string fBytes;
  bool fIsBytes = false;
};

/// Names read from the file system as str, decoded as os.fsdecode does, or as bytes.
py::object fsObject(std::string_view bytes, bool asBytes);

/// The type that a type argument names: None gives none; a str as `sorv_attr set` reads a TYPE
/// (a name such as "Int-32" or "int32" without regard to case, a type code of four characters
/// such as "LONG", or "0x" and 1 to 8 hexadecimal digits), or an int from 0 to 0xffffffff.
/// Raises ValueError or TypeError for anything else.
std::optional<type_code> typeArgument(py::handle given);

/// The type code as its four characters when they are printable ASCII, else "0x" and eight
/// hexadecimal digits.
std::string typeCodeText(type_code type);

}  // namespace sorv::python
