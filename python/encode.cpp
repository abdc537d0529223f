#include "python/encode.h"

#include <cmath>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "python/convert.h"
#include "python/values.h"

namespace sorv::python {
namespace {

// The value that the library made, or MemoryError: the one failure of its calls here.
sorv::value made(result<sorv::value> value) {
  if (!value) {
    throw std::bad_alloc();
  }
  return std::move(*value);
}

// A TIME of 4 bytes where the seconds fit a signed 32-bit count, else of 8.
sorv::value timeValue(int64_t seconds) {
  return made(sorv::value::of(seconds, sorv::type::time));
}

int64_t secondsOf(py::handle number) {
  int overflow = 0;
  long long seconds = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
  if (seconds == -1 && PyErr_Occurred()) {
    throw py::error_already_set();
  }
  if (overflow != 0) {
    throw py::value_error("invalid TIME value '" + std::string(py::str(number)) +
                          "': out of range of a 64-bit count of seconds");
  }
  return seconds;
}

// The seconds since 1970 of a datetime, rounded down to the second.
int64_t datetimeSeconds(py::handle when) {
  py::module_ datetime = py::module_::import("datetime");
  py::object aware = py::reinterpret_borrow<py::object>(when);
  if (when.attr("utcoffset")().is_none()) {
    aware = when.attr("astimezone")();
  }
  py::object utc = datetime.attr("timezone").attr("utc");
  py::object epoch = datetime.attr("datetime")(1970, 1, 1, py::arg("tzinfo") = utc);
  py::object since = aware - epoch;
  return since.attr("days").cast<int64_t>() * 86400 + since.attr("seconds").cast<int64_t>();
}

// A float as DBLE, or as FLOT, rounded to the nearest as struct does; the FLOT that a finite
// number rounds to may be infinite, a number beyond FLOT's range, which the library refuses with
// its reason.
sorv::value floatValue(type_code type, double number, py::handle given) {
  if (type == sorv::type::float64) {
    return sorv::value::of(number);
  }
  float single = float(number);
  if (std::isinf(single) && std::isfinite(number)) {
    std::string why;
    result<sorv::value> read =
        sorv::value::parse(std::string(py::repr(py::float_(number))), type, &why);
    throw py::value_error(!read && !why.empty()
                              ? why
                              : "invalid FLOT value '" + std::string(py::str(given)) +
                                    "': out of range of FLOT");
  }
  return sorv::value::of(single);
}

[[noreturn]] void refuse(py::handle given, type_code type) {
  throw py::type_error("a value of type " + std::string(Py_TYPE(given.ptr())->tp_name) +
                       " cannot be written as type " + typeCodeText(type));
}

}  // namespace

Written encode(py::handle given, std::optional<type_code> type) {
  Written written;
  PyObject* object = given.ptr();
  if (py::isinstance<sorv::value>(given)) {
    if (type) {
      throw py::type_error("a Value is written with its own type; give no type");
    }
    written.value = given.cast<const sorv::value&>();
    return written;
  }
  if (PyBool_Check(object) && !type) {
    written.value = sorv::value::of(object == Py_True);
    return written;
  }
  if (PyLong_Check(object)) {
    type_code as = type.value_or(B_INT64_TYPE);
    if (as == B_TIME_TYPE) {
      written.value = timeValue(secondsOf(given));
    } else if (as == sorv::type::float32 || as == sorv::type::float64) {
      written.value = floatValue(as, py::cast<double>(given), given);
    } else if (isIntegerType(as)) {
      // The library reads the decimal text, with its range check and its reason.
      written.type = as;
      written.text = py::str(py::reinterpret_borrow<py::int_>(given));
    } else {
      refuse(given, as);
    }
    return written;
  }
  if (PyFloat_Check(object)) {
    type_code as = type.value_or(sorv::type::float64);
    if (as != sorv::type::float32 && as != sorv::type::float64) {
      refuse(given, as);
    }
    written.value = floatValue(as, PyFloat_AS_DOUBLE(object), given);
    return written;
  }
  if (PyUnicode_Check(object)) {
    written.type = type.value_or(B_STRING_TYPE);
    // The text as UTF-8, with the bytes that surrogate escapes stand for.
    py::object bytes = py::reinterpret_steal<py::object>(
        PyUnicode_AsEncodedString(object, "utf-8", "surrogateescape"));
    if (!bytes) {
      throw py::error_already_set();
    }
    written.text = std::string(py::bytes(bytes));
    return written;
  }
  if (PyObject_CheckBuffer(object)) {
    // bytes as they are; bytearray, memoryview and the like as the bytes they hold.
    py::bytes bytes = py::reinterpret_steal<py::bytes>(PyBytes_FromObject(object));
    if (!bytes) {
      throw py::error_already_set();
    }
    char* data = nullptr;
    Py_ssize_t size = 0;
    PyBytes_AsStringAndSize(bytes.ptr(), &data, &size);
    written.value = made(sorv::value::of_bytes(std::string_view(data, size_t(size)),
                                               type.value_or(sorv::type::raw)));
    return written;
  }
  py::module_ datetime = py::module_::import("datetime");
  if (py::isinstance(given, datetime.attr("datetime"))) {
    if (type && *type != B_TIME_TYPE) {
      refuse(given, *type);
    }
    written.value = timeValue(datetimeSeconds(given));
    return written;
  }
  throw py::type_error("a value of type " + std::string(Py_TYPE(object)->tp_name) +
                       " cannot be written: give a bool, int, float, datetime, str, bytes or "
                       "sorv.Value");
}

sorv::value valueOf(py::handle given, std::optional<type_code> type) {
  Written written = encode(given, type);
  if (written.value) {
    return std::move(*written.value);
  }
  std::string why;
  result<sorv::value> read = sorv::value::parse(written.text, written.type, &why);
  if (!read && !why.empty()) {
    throw py::value_error(why);
  }
  return made(std::move(read));
}

}  // namespace sorv::python
