// The extension sorv._sorv, which the package sorv gives out whole (sorv/__init__.py).
#include "python/areas.h"

PYBIND11_MODULE(_sorv, module) {
  module.doc() = "The library's calls on attributes; import sorv, which gives them out.";
  sorv::python::defineErrors(module);
  sorv::python::defineValues(module);
  sorv::python::defineCalls(module);
}
