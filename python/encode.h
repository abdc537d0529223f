#pragma once

#include <optional>
#include <string>

#include <pybind11/pybind11.h>

#include "platform/SupportDefs.h"
#include "sorv/value.h"

// The one place where Python's objects become the values that set writes.
namespace sorv::python {

namespace py = pybind11;

/// What set writes: a value as it is, or a text that the library reads by its type as
/// `sorv_attr set TYPE TEXT` does, with its range checks and its reasons.
struct Written {
  std::optional<sorv::value> value;
  type_code type = B_RAW_TYPE;
  std::string text;
};

/// What the object stands for, written as the type or, without one, by its own kind: a Value
/// as it is; bool as BOOL; int as LLNG, or as text of the integer type given; float as DBLE, or
/// FLOT; datetime (a naive one in local time, as datetime.timestamp takes it) and, with the type
/// TIME, int as TIME of 4 bytes, or 8 where the seconds do not fit 32 bits; str as the text of a
/// CSTR, or read by the type given; bytes-like as RAWT, or as the bytes of the type given.
/// Raises TypeError for an object that the type does not take and ValueError for a number that
/// does not fit it.
Written encode(py::handle given, std::optional<type_code> type);

/// The value that encode gives, a text read by its type as the library reads it: sorv.Value(value,
/// type). Raises what encode raises, and ValueError with the library's reason for a text that
/// does not parse or fit.
sorv::value valueOf(py::handle given, std::optional<type_code> type);

}  // namespace sorv::python
