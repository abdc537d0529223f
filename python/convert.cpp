/*
 * Converts both ways between Python objects and the byte strings and 32-bit type codes that the
 * library works with. FsName and typeArgument take arguments in; fsObject and typeCodeText give
 * results back. Passing FsName::isBytes on to fsObject keeps names in the caller's own kind, str
 * or bytes.
 */
#include "python/convert.h"

#include <cstdio>

#include "attribute/TypeNames.h"

namespace sorv::python {

FsName::FsName(py::handle given) {
  // PyOS_FSPath tells str from bytes for os.PathLike too; PyUnicode_FSConverter encodes with the
  // file system's encoding and its error handler (surrogateescape) and refuses a NUL byte.
  py::object path = py::reinterpret_steal<py::object>(PyOS_FSPath(given.ptr()));
  if (!path) {
    throw py::error_already_set();
  }
  // Asked of the result of PyOS_FSPath, not of the argument, so an os.PathLike that yields bytes
  // counts as bytes.
  fIsBytes = PyBytes_Check(path.ptr());
  PyObject* encoded = nullptr;
  if (PyUnicode_FSConverter(path.ptr(), &encoded) == 0) {
    throw py::error_already_set();
  }
  // Takes over the converter's new reference; data points into this object, so the bytes are
  // copied before it goes.
  py::bytes owned = py::reinterpret_steal<py::bytes>(encoded);
  char* data = nullptr;
  Py_ssize_t size = 0;
  PyBytes_AsStringAndSize(owned.ptr(), &data, &size);
  fBytes.assign(data, size_t(size));
}

py::object fsObject(std::string_view bytes, bool asBytes) {
  if (asBytes) {
    return py::bytes(bytes.data(), bytes.size());
  }
  PyObject* text = PyUnicode_DecodeFSDefaultAndSize(bytes.data(), Py_ssize_t(bytes.size()));
  if (text == nullptr) {
    throw py::error_already_set();
  }
  return py::reinterpret_steal<py::object>(text);
}

std::optional<type_code> typeArgument(py::handle given) {
  if (given.is_none()) {
    return std::nullopt;
  }
  // Python's bool is a subclass of int; without the second test True would pass as type code 1.
  if (PyLong_Check(given.ptr()) && !PyBool_Check(given.ptr())) {
    int overflow = 0;
    long long code = PyLong_AsLongLongAndOverflow(given.ptr(), &overflow);
    // Checked before the cast, which would cut 0x100000000 down to 0.
    if (overflow != 0 || code < 0 || code > 0xffffffffLL) {
      throw py::value_error("a type code is a number from 0 to 0xffffffff");
    }
    return type_code(code);
  }
  if (!PyUnicode_Check(given.ptr())) {
    throw py::type_error(
        "a type is a str (such as 'LONG', 'int32' or '0x4c4f4e47') or an int, "
        "not " +
        std::string(Py_TYPE(given.ptr())->tp_name));
  }
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(given.ptr(), &size);
  // A str with a lone surrogate has no UTF-8 form and ends here.
  if (text == nullptr) {
    throw py::error_already_set();
  }
  // As sorv_attr set reads a TYPE.
  type_code type;
  if (!parseTypeName(text, size_t(size), &type)) {
    throw py::value_error("invalid type " + std::string(py::repr(given)) + ": a name (" +
                          typeNameList() + "), a four-character code or 0x and 1 to 8 hex digits");
  }
  return type;
}

std::string typeCodeText(type_code type) {
  // "0x", eight digits and the closing NUL make 11.
  char text[11];
  bool printable = true;
  for (int shift = 24; shift >= 0; shift -= 8) {
    unsigned char c = (type >> shift) & 0xff;
    // One byte outside 0x20 to 0x7e settles it for the whole code: 0x4c4f4e47 gives LONG, but
    // 0x4c4f4e00 gives "0x4c4f4e00".
    printable = printable && c >= 0x20 && c <= 0x7e;
  }
  if (printable) {
    return {char(type >> 24), char(type >> 16), char(type >> 8), char(type)};
  }
  snprintf(text, sizeof text, "0x%08x", static_cast<unsigned int>(type));
  return text;
}

}  // namespace sorv::python
