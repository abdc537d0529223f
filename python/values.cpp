/*
 * Turns an attribute's type code and stored bytes into Python objects, and registers the Value
 * class that carries both. The readings share one pattern: the typed accessors of sorv::value give
 * an empty optional where they have no reading, and the caller then falls back, to None in intOf
 * and to the raw bytes in pythonValue. On these two rest the conversions to int and float, the
 * text form and the repr, while equality, hashing and pickling work on type and bytes alone. The
 * functions create Python objects and so need the GIL.
 */
#include "python/values.h"

#include <optional>
#include <sstream>
#include <string>

#include "attribute/TypeNames.h"
#include "python/areas.h"
#include "python/convert.h"
#include "python/encode.h"

namespace sorv::python {
namespace {

// The seconds since 1970 of a TIME value: a signed count of 4 bytes, or of 8 as 64-bit systems
// store times past 2038.
std::optional<int64_t> timeSeconds(const sorv::value& value) {
  std::optional<sorv::time_point> when = value.as_time();
  if (!when) {
    return std::nullopt;
  }
  return when->time_since_epoch().count();
}

// The int of an integer type or a TIME whose bytes fit it, or None.
py::object intOf(const sorv::value& value) {
  if (isIntegerType(value.type())) {
    // The signed reading comes first; the unsigned one serves values that int64_t cannot hold,
    // such as 9223372036854775808 in a B_UINT64_TYPE.
    if (std::optional<int64_t> number = value.as_int64()) {
      return py::int_(*number);
    }
    if (std::optional<uint64_t> number = value.as_uint64()) {
      return py::int_(*number);
    }
  } else if (std::optional<int64_t> seconds = timeSeconds(value)) {
    // No type is tested on this branch: as_time alone decides which types outside the integer ones
    // have an int.
    return py::int_(*seconds);
  }
  return py::none();
}

// What datetime needs, imported once, while the module lives.
struct Times {
  // A handle does not count references, so destroying the static Times at process exit makes no
  // call into Python, whose interpreter may be gone by then.
  py::handle timedelta;
  py::handle epoch;
};

// The imports run at the first call, and later calls reuse the result. If one throws, the static
// stays unset and the next call tries again.
const Times& times() {
  static const Times made = [] {
    py::module_ datetime = py::module_::import("datetime");
    py::object utc = datetime.attr("timezone").attr("utc");
    Times times;
    // release() hands the reference to the handle without dropping it, which keeps the object
    // alive for the life of the process.
    times.timedelta = py::object(datetime.attr("timedelta")).release();
    times.epoch = datetime.attr("datetime")(1970, 1, 1, py::arg("tzinfo") = utc).release();
    return times;
  }();
  return made;
}

// The range of datetime: 0001-01-01T00:00:00 to 9999-12-31T23:59:59 (UTC), in seconds since 1970.
constexpr int64_t kFirstDatetime = -62135596800;
// 253402300800 is 2932897 days of 86400 seconds, the midnight that begins the year 10000, so one
// second less is the last that datetime can hold.
constexpr int64_t kLastDatetime = 253402300799;

py::object timeObject(int64_t seconds) {
  // Both bounds are themselves valid datetimes. Past them the addition below would raise
  // OverflowError, so the caller gets the plain seconds.
  if (seconds < kFirstDatetime || seconds > kLastDatetime) {
    return py::int_(seconds);
  }
  const Times& made = times();
  // The arguments are days and seconds, and timedelta carries seconds into days by itself: 86461
  // gives 1970-01-02 00:01:01 UTC, and -1 gives 1969-12-31 23:59:59 UTC.
  return made.epoch + made.timedelta(0, seconds);
}

// A byte that is not valid UTF-8 becomes a lone surrogate, 0xff for example U+DCFF, so that
// encoding with the same error handler gives the original bytes back.
py::object textObject(std::string_view text) {
  PyObject* decoded = PyUnicode_DecodeUTF8(text.data(), Py_ssize_t(text.size()), "surrogateescape");
  if (decoded == nullptr) {
    throw py::error_already_set();
  }
  return py::reinterpret_steal<py::object>(decoded);
}

py::bytes rawOf(const sorv::value& value) {
  // The size is passed explicitly because stored bytes may contain NUL, at which a plain C string
  // would end.
  return py::bytes(value.bytes().data(), value.bytes().size());
}

std::string typeNameOf(type_code type) {
  char name[kTypeTextSize];
  typeText(type, name);
  return name;
}

// What the Value shows as str: that of its reading, and for bytes the text that sorv_attr list -l
// shows (quoted when printable, else hexadecimal).
py::str textOf(const sorv::value& value) {
  py::object read = pythonValue(value);
  // pythonValue gives bytes only when it falls through to rawOf, so this check finds the values
  // without a typed reading.
  if (!PyBytes_Check(read.ptr())) {
    return py::str(read);
  }
  std::ostringstream shown;
  shown << value;
  return py::str(textObject(shown.str()));
}

const char kValueDoc[] = R"(The value of an attribute: its type code and its bytes as stored.

sorv.get gives one, and sorv.set writes one as it is. Value(value, type=None) makes the one
that sorv.set would write for a Python object, range-checked: Value(42, "int32"), Value(0.5),
Value("2040-01-01T00:00:00Z", "time"); ValueError with the library's reason for a value that
does not parse or fit its type. Value(type, raw) makes one from a type and the bytes as
stored, numbers in the machine's byte order. A type is a name as sorv_attr set takes it
('Int-32', 'int32', 'double', 'text', ... without regard to case), a code ('LONG', or '0x'
and hexadecimal digits) or an int.

  .type       the type code as text: 'LONG', 'CSTR', or '0x' and 8 hexadecimal digits
  .type_code  the type code as an int
  .type_name  the name that sorv_listattr shows: 'Int-32', 'Text', 'Raw'
  .raw        the bytes
  .py         the value by its type: an int (BYTE to ULLG), a bool (BOOL), a float (FLOT,
              DBLE), a datetime in UTC (TIME of 4 or 8 bytes; an int of seconds beyond the
              years 1 to 9999), a str (CSTR, MIME, MIMS: the text before the first NUL,
              decoded as UTF-8 with surrogateescape); bytes for any other type and for bytes
              that do not fit their type

int(v) works for the integer types, BOOL and TIME (seconds since 1970), float(v) for those
and FLOT and DBLE; str(v) is str(v.py), or for bytes the text that sorv_attr list -l shows.
Two values are equal when their types and bytes are.)";

}  // namespace

// BOOL counts as an integer type, so int() of a true value works through intOf; TIME does not, and
// its callers handle it separately.
bool isIntegerType(type_code type) {
  switch (type) {
    case B_BOOL_TYPE:
    case B_INT8_TYPE:
    case B_INT16_TYPE:
    case B_INT32_TYPE:
    case B_INT64_TYPE:
    case B_UINT8_TYPE:
    case B_UINT16_TYPE:
    case B_UINT32_TYPE:
    case B_UINT64_TYPE:
      return true;
    default:
      return false;
  }
}

// BOOL has to be tested before the integer types, which include it, or it would read as an int.
// Once a branch is chosen by type, a failed reading tries no other one: an integer type whose
// bytes do not fit goes straight to the raw bytes at the end.
py::object pythonValue(const sorv::value& value) {
  type_code type = value.type();
  if (type == B_BOOL_TYPE) {
    if (std::optional<bool> truth = value.as_bool()) {
      return py::bool_(*truth);
    }
  } else if (isIntegerType(type)) {
    py::object number = intOf(value);
    if (!number.is_none()) {
      return number;
    }
  } else if (type == B_TIME_TYPE) {
    if (std::optional<int64_t> seconds = timeSeconds(value)) {
      return timeObject(*seconds);
    }
  } else if (std::optional<double> number = value.as_double()) {
    return py::float_(*number);
  } else if (std::optional<std::string_view> text = value.as_text()) {
    return textObject(*text);
  }
  return rawOf(value);
}

void defineValues(py::module_& module) {
  py::class_<sorv::value>(module, "Value", kValueDoc)
      // Tried in this order: a second argument of bytes is the bytes as stored.
      .def(py::init([](py::handle type, py::bytes raw) {
             // Value("int32", b"...") lands here, whereas in Value(42, "int32") the second
             // argument is a str, which pybind11 does not take as bytes, so the next overload gets
             // the call.
             return sorv::value(*typeArgument(type), std::string(raw));
           }),
           py::arg("type"), py::arg("raw"),
           "__init__(self, value, type=None)\n--\n\nThe value that sorv.set writes for the "
           "object, by its kind or as the type given, range-checked: ValueError with the reason "
           "for a value that does not parse or fit.\n\nValue(type, raw), with bytes as raw, is "
           "the value of the type with those bytes as stored.")
      .def(py::init([](py::handle given, py::handle type) {
             return valueOf(given, typeArgument(type));
           }),
           py::arg("value"), py::arg("type") = py::none())
      .def_property_readonly(
          "type", [](const sorv::value& value) { return typeCodeText(value.type()); },
          "The type code as text: four characters such as 'LONG', or '0x' and 8 hexadecimal "
          "digits.")
      .def_property_readonly(
          "type_code", [](const sorv::value& value) { return value.type(); },
          "The type code as an int.")
      .def_property_readonly(
          "type_name", [](const sorv::value& value) { return typeNameOf(value.type()); },
          "The name of the type as sorv_listattr shows it: 'Int-32', 'Text', 'Raw', or '0x' "
          "and the code in hexadecimal.")
      .def_property_readonly("raw", &rawOf, "The bytes as stored.")
      .def_property_readonly("py", &pythonValue,
                             "The value by its type: int, bool, float, datetime (UTC), str, or "
                             "bytes where the type has no other reading or they do not fit it.")
      .def("__int__",
           [](const sorv::value& value) {
             py::object number = intOf(value);
             // None from intOf only means that there is no reading; Python requires __int__ to
             // return an int, so it becomes a TypeError here.
             if (number.is_none()) {
               throw py::type_error("a " + typeCodeText(value.type()) + " value of " +
                                    std::to_string(value.bytes().size()) + " bytes has no int");
             }
             return number;
           })
      .def("__float__",
           [](const sorv::value& value) -> py::object {
             if (std::optional<double> number = value.as_double()) {
               return py::float_(*number);
             }
             py::object number = intOf(value);
             if (number.is_none()) {
               throw py::type_error("a " + typeCodeText(value.type()) + " value of " +
                                    std::to_string(value.bytes().size()) + " bytes has no float");
             }
             // Reached when as_double has no reading but intOf has one, as for a TIME. Python's
             // own conversion rounds to the nearest double, so large integers may lose their low
             // digits.
             return py::float_(number);
           })
      .def("__str__", &textOf)
      .def("__bytes__", &rawOf)
      .def("__repr__",
           [](const sorv::value& value) {
             // An int32 of 42 shows as <sorv.Value LONG 42>.
             return "<sorv.Value " + typeCodeText(value.type()) + " " +
                    std::string(py::repr(pythonValue(value))) + ">";
           })
      .def("__eq__",
           [](const sorv::value& value, py::handle other) -> py::object {
             if (!py::isinstance<sorv::value>(other)) {
               // NotImplemented lets Python ask the other operand and then compare by identity, so
               // comparing with an unrelated object gives False instead of raising.
               return py::reinterpret_borrow<py::object>(Py_NotImplemented);
             }
             return py::bool_(value == other.cast<const sorv::value&>());
           })
      .def("__hash__",
           [](const sorv::value& value) {
             // Built from the type and bytes, the same two things that decide equality, so equal
             // values hash alike in sets and dicts.
             return py::hash(py::make_tuple(value.type(), rawOf(value)));
           })
      .def(py::pickle(
          [](const sorv::value& value) { return py::make_tuple(value.type(), rawOf(value)); },
          [](py::tuple state) {
            // The indices must match the tuple made above, and pickles already stored depend on
            // that order too. The bytes are restored as they were, without the range check that
            // valueOf applies.
            return sorv::value(state[0].cast<type_code>(), state[1].cast<std::string>());
          }));
}

}  // namespace sorv::python
