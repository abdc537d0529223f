#pragma once

#include <pybind11/pybind11.h>

#include "platform/SupportDefs.h"
#include "sorv/value.h"

// sorv.Value: a value's type and bytes, read by its type as Python's objects.
namespace sorv::python {

namespace py = pybind11;

/// Whether the type is one of the integer types: BOOL, BYTE, SHRT, LONG, LLNG and their
/// unsigned kinds UBYT to ULLG.
bool isIntegerType(type_code type);

/// The value as Python's object: an int, bool, float, datetime, str, or its bytes where the type
/// has no other reading or the bytes do not fit it.
py::object pythonValue(const sorv::value& value);

}  // namespace sorv::python
