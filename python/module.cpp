// The extension sorv._sorv, which the package sorv gives out whole (sorv/__init__.py).
#include "linux/LinuxStorage.h"
#include "python/areas.h"

PYBIND11_MODULE(_sorv, module) {
  // The machine's storage answers the calls, unless the program that imports the module installed
  // another.
  linuxos::installLinuxStorage();
  // Each docstring begins with its signature in Python's terms, which help() and
  // inspect.signature read; pybind11's own would name C++ types.
  pybind11::options options;
  options.disable_function_signatures();
  module.doc() = "The library's calls on attributes; import sorv, which gives them out.";
  sorv::python::defineErrors(module);
  sorv::python::defineValues(module);
  sorv::python::defineCalls(module);
  sorv::python::defineQuery(module);
  sorv::python::defineFind(module);
}
