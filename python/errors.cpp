#include "python/errors.h"

#include <cerrno>

#include "python/areas.h"
#include "sorv/errors.h"

namespace sorv::python {
namespace {

// sorv.NoAttributeError, made once when the module is imported and kept by the module.
PyObject* noAttributeError = nullptr;

const char kNoAttributeDoc[] =
    "The file has no attribute of the name: an OSError with errno ENODATA, as os.getxattr\n"
    "raises it, and a KeyError, as sorv.File raises it for a missing key.";

}  // namespace

py::object osError(std::error_code error, py::handle filename) {
  // The library's codes compare equal to the errno of the same meaning; those that have none
  // give an OSError without errno.
  std::error_condition condition = error.default_error_condition();
  py::object number = py::none();
  if (condition.category() == std::generic_category()) {
    number = py::int_(condition.value());
  } else if (error.category() == std::generic_category() ||
             error.category() == std::system_category()) {
    number = py::int_(error.value());
  }
  py::str message(error.message());
  PyObject* type = PyExc_OSError;
  if (error == std::errc::no_message_available) {
    type = noAttributeError;
  }
  // OSError(errno, strerror, filename) makes the subclass of the errno itself.
  py::object raised = py::reinterpret_steal<py::object>(
      PyObject_CallFunctionObjArgs(type, number.ptr(), message.ptr(), filename.ptr(), nullptr));
  if (!raised) {
    throw py::error_already_set();
  }
  return raised;
}

void raiseOsError(std::error_code error, py::handle filename) {
  py::object raised = osError(error, filename);
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(raised.ptr())), raised.ptr());
  throw py::error_already_set();
}

void raiseValueError(std::string_view sentence) {
  py::object text = py::reinterpret_steal<py::object>(
      PyUnicode_DecodeUTF8(sentence.data(), Py_ssize_t(sentence.size()), "backslashreplace"));
  if (!text) {
    throw py::error_already_set();
  }
  PyErr_SetObject(PyExc_ValueError, text.ptr());
  throw py::error_already_set();
}

void defineErrors(py::module_& module) {
  py::tuple bases = py::make_tuple(py::handle(PyExc_OSError), py::handle(PyExc_KeyError));
  noAttributeError =
      PyErr_NewExceptionWithDoc("sorv.NoAttributeError", kNoAttributeDoc, bases.ptr(), nullptr);
  if (noAttributeError == nullptr) {
    throw py::error_already_set();
  }
  module.add_object("NoAttributeError", py::handle(noAttributeError));
}

}  // namespace sorv::python
