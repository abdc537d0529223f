#pragma once

#include <string_view>
#include <system_error>

#include <pybind11/pybind11.h>

// The library's error codes as Python's exceptions.
namespace sorv::python {

namespace py = pybind11;

/// The OSError of the error for the file, as the os module makes it: the subclass of its errno
/// (FileNotFoundError, PermissionError, FileExistsError, ...), or sorv.NoAttributeError for
/// ENODATA, with the library's message and the path object as filename.
py::object osError(std::error_code error, py::handle filename);

/// Raises the OSError of the error for the file.
[[noreturn]] void raiseOsError(std::error_code error, py::handle filename);

/// Raises ValueError with the library's sentence, whose bytes of names that are not UTF-8 show
/// as backslash escapes.
[[noreturn]] void raiseValueError(std::string_view sentence);

}  // namespace sorv::python
