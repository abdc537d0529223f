// sorv.get, set, list, remove and rename: each converts its arguments, calls the library with
// the GIL released, and gives its result or raises the error for the path as given.
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <pybind11/stl.h>

#include "platform/Errors.h"
#include "python/areas.h"
#include "python/convert.h"
#include "python/encode.h"
#include "python/errors.h"
#include "sorv/attributes.h"
#include "sorv/errors.h"

namespace sorv::python {
namespace {

// One attribute of a listing, with its names as str or as bytes, as the path was given.
struct Listed {
  // The names are Python objects, so a row may be made, copied and destroyed only while the GIL is
  // held.
  py::object name;
  py::object kernelName;
  type_code type = B_RAW_TYPE;
  std::string typeName;
  uint64_t size = 0;
  std::string origin;
  // Empty unless the library handed over a value with the attribute; the conversion in
  // pybind11/stl.h shows that as None.
  std::optional<sorv::value> value;
  // Holds an exception object that list stores here instead of raising it.
  py::object error = py::none();
};

// Converts both arguments while the GIL is still held, reads the attribute without it, and turns a
// failure into an exception that carries the path object as the caller passed it. remove and
// rename take the same steps.
sorv::value get(py::handle path, py::handle name) {
  FsName file(path);
  FsName attribute(name);
  // The lambda bounds the time without the GIL: released is destroyed as it returns, so the GIL is
  // held again before got is tested and an exception is raised. No Python object may be touched
  // inside it; file and attribute were converted before and outlive the call.
  result<sorv::value> got = [&] {
    py::gil_scoped_release released;
    // The sorv:: is needed, as the plain name would find the wrapper of this namespace first.
    return sorv::get(file.bytes(), attribute.bytes());
  }();
  if (!got) {
    // This has to throw and not return, as the last line dereferences got.
    raiseOsError(got.error(), path);
  }
  return std::move(*got);
}

// Writes through one of two library overloads, picked by what encode made of the value and the
// type, then sorts a failure into ValueError or OSError. Encoding comes before the library call,
// so an exception from encode leaves the file untouched.
void set(py::handle path, py::handle name, py::handle given, py::handle type, bool createOnly) {
  FsName file(path);
  FsName attribute(name);
  Written written = encode(given, typeArgument(type));
  existing mode = createOnly ? existing::refuse : existing::replace;
  // Filled only through the text overload, the one call that gets its address. After a ready value
  // it stays empty, which sends a refusal past the first check below and on to the one for
  // B_BAD_TYPE.
  std::string why;
  std::error_code error;
  {
    py::gil_scoped_release released;
    if (written.value) {
      error = sorv::set(file.bytes(), attribute.bytes(), *written.value, mode);
    } else {
      error = sorv::set(file.bytes(), attribute.bytes(), written.type, written.text, mode, &why);
    }
  }
  if (!error) {
    return;
  }
  // A text or a name that the library refuses with its sentence: a ValueError, but for a name
  // that is too long, which the os module's calls raise as an OSError too.
  if (!why.empty() && error == std::errc::invalid_argument) {
    raiseValueError(why);
  }
  // A value as it is comes back refused without the sentence: the one refusal of its type is
  // that of a name with a namespace, said as the library says it for a text.
  if (error.category() == status_category() && error.value() == B_BAD_TYPE) {
    // The category is compared as well as the number, since the same number in another category
    // would mean another error.
    raiseValueError("'" + std::string(attribute.bytes()) +
                    "' has a namespace, so it is a kernel attribute and takes only the type RAWT");
  }
  raiseOsError(error, path);
}

// Reads the listing without the GIL, then builds the rows with it, since each row holds Python
// objects. A failure of the whole listing raises; a failure of one attribute is kept in its row,
// so the other attributes still come back.
std::vector<Listed> list(py::handle path, bool withValues) {
  FsName file(path);
  result<std::vector<attribute>> listed = [&] {
    py::gil_scoped_release released;
    return sorv::list(file.bytes(), withValues ? values::read : values::skip);
  }();
  if (!listed) {
    raiseOsError(listed.error(), path);
  }
  std::vector<Listed> rows;
  rows.reserve(listed->size());
  for (attribute& each : *listed) {
    Listed row;
    row.name = fsObject(each.name, file.isBytes());
    row.kernelName = fsObject(each.kernel_name, file.isBytes());
    row.type = each.type;
    row.typeName = std::move(each.type_name);
    row.size = each.size;
    row.origin = origin_name(each.origin);
    // Moved out of the listing, which is not used again after the loop, so that a large value need
    // not be copied.
    row.value = std::move(each.value);
    if (each.error) {
      row.error = osError(each.error, path);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

void remove(py::handle path, py::handle name) {
  FsName file(path);
  FsName attribute(name);
  std::error_code error;
  {
    py::gil_scoped_release released;
    error = sorv::remove(file.bytes(), attribute.bytes());
  }
  if (error) {
    raiseOsError(error, path);
  }
}

// Python callers know from and to as old and new, the keyword names that defineCalls binds; from
// is a reserved word in Python and could not be written as a keyword argument.
void rename(py::handle path, py::handle from, py::handle to) {
  FsName file(path);
  FsName old(from);
  FsName renamed(to);
  std::error_code error;
  {
    py::gil_scoped_release released;
    error = sorv::rename(file.bytes(), old.bytes(), renamed.bytes());
  }
  if (error) {
    raiseOsError(error, path);
  }
}

const char kAttributeDoc[] = R"(One attribute of a file as sorv.list found it.

  .name         the name it is shown under: 'Pages' for the typed attribute that
                user.beos.Pages holds, or an extended attribute's own name
  .kernel_name  the extended attribute that holds it: 'user.beos.Pages'
  .type         the type code as text ('LONG'), .type_code as an int
  .type_name    the name of the type as sorv_listattr shows it ('Int-32')
  .size         the number of value bytes, without a typed attribute's type code
  .origin       'BeOS', 'Tracker', 'native' or 'foreign', as sorv_listattr shows it
  .value        the sorv.Value, when the listing read the values, else None
  .error        None, or the OSError of why the type, size and value could not be read
                (then only the names and the origin hold)

The names are str, or bytes when the path was given as bytes.)";

// The first line of this and the following texts states the signature, and has to match the
// argument names and defaults that defineCalls binds.
const char kGetDoc[] = R"(get(path, name)
--

The value of the attribute shown under the name: 'Pages' for the typed attribute that
user.beos.Pages holds, or an extended attribute's own name such as 'user.xdg.origin.url'.
A final symbolic link is not followed. Raises sorv.NoAttributeError when the file has no
such attribute, and the OSError of any other failure, with errno and the path as filename.)";

const char kSetDoc[] = R"(set(path, name, value, type=None, create_only=False)
--

Writes the attribute shown under the name. Without a type the value's kind gives it: a
sorv.Value is written as it is, bool as BOOL, int as LLNG, float as DBLE, datetime as TIME
(a naive one in local time), str as CSTR (its text and a closing NUL), bytes as RAWT.
A type, as sorv_attr set takes it (a name such as 'Int-32' or 'int32' without regard to
case, a code such as 'LONG' or '0x4c4f4e47') or an int, says how: an int of an integer type
is range-checked as sorv_attr set checks it, float as FLOT or DBLE, int or datetime as
TIME (4 bytes, or 8 where the seconds do not fit 32 bits), a str is read by the type as
sorv_attr set reads the text (numbers, true/false, ISO 8601 times, 0x and 0s bytes), and
bytes are the value's bytes. A name with a namespace takes only RAWT. With create_only,
an attribute that is there already raises FileExistsError. Raises ValueError with the
reason for a value that does not parse or fit, TypeError for a value of a kind that the
type does not take, and the OSError of a failure of the file.)";

const char kListDoc[] = R"(list(path, values=False)
--

Every attribute of the file, in the order in which the kernel lists them, with origins
against the schema of the file's MIME type; with values=True each with its value. Names
are str, decoded as os.fsdecode does, or bytes when the path is bytes.)";

const char kRemoveDoc[] = R"(remove(path, name)
--

Removes the attribute shown under the name; sorv.NoAttributeError when there is none.)";

const char kRenameDoc[] = R"(rename(path, old, new)
--

Gives the attribute shown under one name the other name, with its type and value. The file
ends either renamed or as it was: FileExistsError when the new name is there already,
sorv.NoAttributeError when the old one is not.)";

}  // namespace

// Registers Attribute without a constructor, so Python code gets one only from list, and then
// binds the five functions. It has to run after defineValues, whose sorv.Value the value property
// and the repr hand out.
void defineCalls(py::module_& module) {
  py::class_<Listed>(module, "Attribute", kAttributeDoc)
      .def_readonly("name", &Listed::name, "The name the attribute is shown under.")
      .def_readonly("kernel_name", &Listed::kernelName, "The extended attribute that holds it.")
      .def_property_readonly(
          "type", [](const Listed& row) { return typeCodeText(row.type); },
          "The type code as text: 'LONG', or '0x' and 8 hexadecimal digits.")
      .def_readonly("type_code", &Listed::type, "The type code as an int.")
      .def_readonly("type_name", &Listed::typeName, "The type's name as sorv_listattr shows it.")
      .def_readonly("size", &Listed::size, "The number of value bytes.")
      .def_readonly("origin", &Listed::origin, "'BeOS', 'Tracker', 'native' or 'foreign'.")
      .def_readonly("value", &Listed::value, "The sorv.Value when values were read, else None.")
      .def_readonly("error", &Listed::error,
                    "None, or the OSError of why the type, size and value could not be read.")
      .def("__repr__", [](const Listed& row) {
        // A row named 'Pages' of type LONG with 4 bytes and the origin BeOS reads sorv.Attribute
        // 'Pages' LONG 4 BeOS between angle brackets; the value and the error follow the origin
        // only when there are any.
        std::string shown = "<sorv.Attribute " + std::string(py::repr(row.name)) + " " +
                            typeCodeText(row.type) + " " + std::to_string(row.size) + " " +
                            row.origin;
        if (row.value) {
          shown += " " + std::string(py::repr(py::cast(*row.value)));
        }
        if (!row.error.is_none()) {
          shown += " " + std::string(py::repr(row.error));
        }
        return shown + ">";
      });

  module.def("get", &get, py::arg("path"), py::arg("name"), kGetDoc);
  module.def("set", &set, py::arg("path"), py::arg("name"), py::arg("value"),
             py::arg("type") = py::none(), py::arg("create_only") = false, kSetDoc);
  module.def("list", &list, py::arg("path"), py::arg("values") = false, kListDoc);
  module.def("remove", &remove, py::arg("path"), py::arg("name"), kRemoveDoc);
  module.def("rename", &rename, py::arg("path"), py::arg("old"), py::arg("new"), kRenameDoc);
}

}  // namespace sorv::python
